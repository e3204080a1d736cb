#pragma once
// Sound in the browser: the desktop's software mixer (AudioMixer) runs inside the page and a Web
// Audio script processor pulls its frames, one block at a time, on the main thread (the same
// thread as the game, so no lock is needed). Browsers keep an audio context suspended until the
// user touches the page: Unlock() resumes it and must be called from a touch, click or key
// handler.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine::audio {
class AudioMixer;
}

namespace engine::web {

class WebAudioBackend : public AudioBackend {
public:
    WebAudioBackend();
    ~WebAudioBackend() override;
    WebAudioBackend(const WebAudioBackend&) = delete;
    WebAudioBackend& operator=(const WebAudioBackend&) = delete;

    // Creates the audio context (suspended until Unlock); false when the browser has no Web Audio.
    bool Open();
    static void Unlock();
    int sampleRate() const;

    void Submit(const AudioEvent& event) override;

    // Called by the page's script processor: fills `frames` stereo frames, returns the buffer.
    float* Mix(std::size_t frames);

private:
    std::unique_ptr<audio::AudioMixer> mixer_;
    std::vector<float> buffer_;
};

}  // namespace engine::web
