#pragma once
// A sound emitter on an object: one main clip (play, pause, stop, loop) plus any number of
// overlapping one-shots. Playback runs in real time: it advances by the frame's unscaled time,
// so a time scale of 0 (a paused game) does not hold the sound; pause the source for that.
// A non-looping clip ends by itself when its length is reached. Deactivating the object or
// disabling the source stops it; activating it again plays the clip when playOnAwake is set.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSystem;

class AudioSource : public Cloneable<AudioSource, Component> {
public:
    AudioSource() = default;
    // Copies the settings; the copy starts silent.
    AudioSource(const AudioSource& o);
    ~AudioSource() override = default;

    const std::shared_ptr<const AudioClip>& clip() const { return clip_; }
    // A different clip stops the source (as Stop()); the new one plays on the next Play.
    void SetClip(std::shared_ptr<const AudioClip> clip);
    // Looks the clip up in the audio system's library; false (logged) when unknown.
    bool SetClip(std::string_view clipName);

    float volume() const { return volume_; }
    void SetVolume(float volume);  // clamped to 0..1
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);    // playback rate, clamped to 0..3 (0 holds the position)
    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    bool mute() const { return mute_; }
    void SetMute(bool mute);       // muted voices go on advancing, silently
    bool playOnAwake() const { return playOnAwake_; }
    void SetPlayOnAwake(bool on) { playOnAwake_ = on; }

    // Starts the main clip from the beginning; on a paused source it resumes where it was.
    // Refused (logged) when the source is disabled or its object inactive.
    void Play();
    // Holds every voice of the source (main clip and one-shots).
    void Pause();
    void UnPause();
    // Ends every voice of the source; the position goes back to 0.
    void Stop();
    // Plays the clip once over whatever plays, at volume * volumeScale (scale clamped to 0..1).
    // A one-shot started on a paused source waits for UnPause or Play.
    void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);

    // The main clip is playing (not paused). One-shots do not count.
    bool isPlaying() const { return mainActive_ && !paused_; }
    bool isPaused() const { return paused_; }
    // Position in the main clip, seconds.
    double time() const { return time_; }
    // One-shots still sounding.
    std::size_t oneShotCount() const { return oneShots_.size(); }
    // Something of this source is playing or paused.
    bool sounding() const { return mainActive_ || !oneShots_.empty(); }

    // Advances the playing voices by `realSeconds` (called by the audio system every frame).
    void Advance(double realSeconds);

protected:
    void OnActivated() override;
    void OnDeactivated() override;

private:
    struct OneShot {
        std::uint64_t voice = 0;
        std::shared_ptr<const AudioClip> clip;
        float scale = 1.0f;
        double time = 0.0;
    };
    friend class AudioSystem;

    AudioSystem* System() const;
    // Tells the backend; voice 0 means the whole source.
    void Emit(AudioEventKind kind, std::uint64_t voice, const AudioClip* clip, float scale = 1.0f);
    void Register();

    std::shared_ptr<const AudioClip> clip_;
    float volume_ = 1.0f;
    float pitch_ = 1.0f;
    bool loop_ = false;
    bool mute_ = false;
    bool playOnAwake_ = true;

    bool mainActive_ = false;  // the main clip is playing or paused
    bool paused_ = false;
    double time_ = 0.0;
    std::vector<OneShot> oneShots_;
    std::uint64_t id_ = 0;
    std::uint64_t mainVoice_ = 0;
    bool registered_ = false;  // in the audio system's list of sounding sources
};

}  // namespace engine
