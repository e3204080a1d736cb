/*
 * Connects the engine's audio events to an SDL output device. Open starts SDL's audio subsystem
 * and a device, then builds the mixer at the rate and channel count the device gave. From then on
 * two threads share the mixer: Submit and voiceCount hold SDL's device lock around it, and SDL
 * holds the same lock while Callback mixes. A zero device_ means closed; events are then dropped
 * and the voice count is zero.
 */
#include "engine/audio/sdl/SdlAudioBackend.h"

#include <SDL.h>

#include "engine/audio/sdl/AudioMixer.h"

namespace engine::audio {

SdlAudioBackend::SdlAudioBackend() = default;

SdlAudioBackend::~SdlAudioBackend() { Close(); }

bool SdlAudioBackend::Open(const SdlAudioOptions& options, std::string* error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error != nullptr) *error = std::string("SDL audio: ") + SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = options.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(options.channels);
    want.samples = static_cast<Uint16>(options.bufferFrames);
    want.callback = &SdlAudioBackend::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The mixer follows whatever rate and channel count the device prefers; the sample format
    // stays float (SDL converts when the device wants another).
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        if (error != nullptr) *error = std::string("SDL audio device: ") + SDL_GetError();
        Close();
        return false;
    }
    mixer_ = std::make_unique<AudioMixer>(have.freq, have.channels);
    device_ = id;
    // SDL opens a device paused. Callback uses mixer_ unchecked, so playback may start only once
    // the mixer exists.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioBackend::Close() {
    // The device goes first: once SDL_CloseAudioDevice returns no callback runs, so the mixer can
    // be freed without one still mixing.
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    mixer_.reset();
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

int SdlAudioBackend::sampleRate() const { return mixer_ ? mixer_->deviceRate() : 0; }
int SdlAudioBackend::channels() const { return mixer_ ? mixer_->deviceChannels() : 0; }

std::string SdlAudioBackend::driverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name != nullptr ? name : "";
}

void SdlAudioBackend::Submit(const AudioEvent& event) {
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    mixer_->Apply(event);
    SDL_UnlockAudioDevice(device_);
}

std::size_t SdlAudioBackend::voiceCount() const {
    if (device_ == 0) return 0;
    SDL_LockAudioDevice(device_);
    const std::size_t n = mixer_->voiceCount();
    SDL_UnlockAudioDevice(device_);
    return n;
}

void SdlAudioBackend::Callback(void* self, std::uint8_t* stream, int len) {
    auto* backend = static_cast<SdlAudioBackend*>(self);
    // len counts bytes over all channels: 8192 bytes are 2048 floats, or 1024 stereo frames.
    const std::size_t frames = static_cast<std::size_t>(len) / sizeof(float) /
                               static_cast<std::size_t>(backend->mixer_->deviceChannels());
    backend->mixer_->Mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace engine::audio
