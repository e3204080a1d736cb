#pragma once
// The audio backend that plays through an SDL audio device: the sources' events go to a
// software mixer (AudioMixer) that the device's callback thread runs. Open() may fail (no
// device, no driver); the backend then drops every event, and the caller usually installs the
// recording null backend instead.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine::audio {

class AudioMixer;

struct SdlAudioOptions {
    int sampleRate = 48000;
    int channels = 2;
    int bufferFrames = 1024;  // about 21 ms at 48 kHz
};

class SdlAudioBackend : public AudioBackend {
public:
    SdlAudioBackend();
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    // Opens the default output device; false with the reason in `error`.
    bool Open(const SdlAudioOptions& options, std::string* error = nullptr);
    void Close();
    bool isOpen() const { return device_ != 0; }
    // The device's format as obtained (it may differ from the one asked for).
    int sampleRate() const;
    int channels() const;
    std::string driverName() const;

    void Submit(const AudioEvent& event) override;
    std::size_t voiceCount() const;

private:
    static void Callback(void* self, std::uint8_t* stream, int len);

    std::uint32_t device_ = 0;
    bool subsystem_ = false;
    std::unique_ptr<AudioMixer> mixer_;
};

}  // namespace engine::audio
