#pragma once
// The software mixer behind the SDL backend: keeps one voice per event voice id, applies the
// sources' events (play, pause, stop, one-shots, volume, pitch, mute, loop) and mixes every
// sounding voice into interleaved float frames at the device rate. Clips of any rate and
// channel count are resampled (linear) and spread over the output channels. Gain changes ramp
// over one mix call, so per-frame fades do not click. Not thread-safe by itself: the backend
// serialises Apply and Mix.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine::audio {

class AudioMixer {
public:
    AudioMixer(int deviceRate, int deviceChannels);

    void Apply(const AudioEvent& event);
    // Writes `frames` frames (frames * channels floats), replacing what is in `out`.
    void Mix(float* out, std::size_t frames);

    std::size_t voiceCount() const { return voices_.size(); }
    // Voices that produce sound right now (not paused, not past their end).
    std::size_t audibleCount() const;
    int deviceRate() const { return rate_; }
    int deviceChannels() const { return channels_; }
    float masterGain = 0.8f;

private:
    struct Voice {
        std::uint64_t source = 0;
        std::shared_ptr<const AudioClip> clip;
        bool main = false;
        bool loop = false;
        bool paused = false;
        bool mute = false;
        double position = 0.0;  // clip frames
        float volume = 1.0f;
        float scale = 1.0f;
        float pitch = 1.0f;
        float gain = 0.0f;      // heard at the end of the last mix (ramp start)
        float Target() const { return mute ? 0.0f : volume * scale; }
    };
    template <class Fn>
    void ForSource(std::uint64_t source, Fn&& fn);
    void Start(const AudioEvent& e, bool main);

    int rate_;
    int channels_;
    std::unordered_map<std::uint64_t, Voice> voices_;
    std::vector<std::uint64_t> finished_;
};

}  // namespace engine::audio
