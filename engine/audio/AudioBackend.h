#pragma once
// The mixer side of audio. Sources keep the playback state and the clock (so headless runs are
// deterministic); they tell the backend what to start, stop and change through events. A
// backend keeps one voice per event voice id and mixes the clips' samples with the gains.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

enum class AudioEventKind : std::uint8_t {
    Play,          // start the main voice at `time` (replacing it); the source is no longer paused
    Pause,         // hold every voice of the source
    UnPause,       // resume every voice of the source
    Stop,          // drop every voice of the source
    End,           // voice `voiceId` reached the end of its clip
    OneShot,       // start voice `voiceId` at 0, gain volume * volumeScale, never looping
    VolumeChange,  // every voice of the source: new `volume`
    PitchChange,   // every voice of the source: new `pitch`
    MuteChange,    // every voice of the source: new `mute`
    LoopChange,    // the main voice: new `loop`
};
const char* ToString(AudioEventKind kind);

struct AudioEvent {
    std::uint64_t frame = 0;  // engine frame count when it happened
    AudioEventKind kind = AudioEventKind::Play;
    std::string sourceName;   // name of the source's object
    std::string clipName;     // the voice's clip ("" for source-wide events without a clip)
    float volume = 1.0f;      // the source's volume, 0..1
    float volumeScale = 1.0f; // a one-shot's scale; 1 for the main clip
    float pitch = 1.0f;
    bool loop = false;
    bool mute = false;
    double time = 0.0;        // Play: position in the clip, seconds
    std::uint64_t sourceId = 0;
    std::uint64_t voiceId = 0;   // 0 for events about the whole source
    std::shared_ptr<const AudioClip> clip;  // the samples, kept alive for the mixer

    // What the voice is heard at: 0 when muted.
    float gain() const { return mute ? 0.0f : volume * volumeScale; }
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void Submit(const AudioEvent& event) = 0;
    // Once at the end of every frame, after the sources have advanced.
    virtual void EndFrame() {}
};

// Plays nothing and records every event, for tests and headless runs.
class NullAudioBackend : public AudioBackend {
public:
    void Submit(const AudioEvent& event) override;

    const std::deque<AudioEvent>& events() const { return events_; }
    std::vector<AudioEvent> EventsOf(AudioEventKind kind) const;
    // Events of that kind for the clip name.
    std::size_t Count(AudioEventKind kind, const std::string& clipName) const;
    void Clear() { events_.clear(); }
    // Keeps at most this many events, dropping the oldest (0 = unbounded).
    void SetLimit(std::size_t maxEvents) { limit_ = maxEvents; }

private:
    std::deque<AudioEvent> events_;
    std::size_t limit_ = 100000;
};

}  // namespace engine
