#pragma once
// The engine's audio: the clip library, the backend, and the frame hook that advances every
// sounding source by the frame's unscaled time.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"

namespace engine {

class AudioSource;

class AudioSystem : public EngineSystem {
public:
    AudioSystem(Engine& engine, std::unique_ptr<AudioBackend> backend);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    ClipLibrary& clips() { return clips_; }
    AudioBackend& backend() { return *backend_; }
    // The recording backend when that is the one in use, else nullptr.
    NullAudioBackend* nullBackend() { return dynamic_cast<NullAudioBackend*>(backend_.get()); }
    // Swaps the backend (null = the recording one). Sources already playing are not re-sent.
    void SetBackend(std::unique_ptr<AudioBackend> backend);

    void EndFrame(Engine& engine) override;

    // Sources playing or paused right now.
    std::size_t soundingSourceCount() const;

    // ---- used by AudioSource ----
    void Submit(AudioEvent event);
    std::uint64_t NewId() { return ++lastId_; }
    void Register(AudioSource& source);

private:
    Engine& engine_;
    ClipLibrary clips_;
    std::unique_ptr<AudioBackend> backend_;
    std::vector<Handle<AudioSource>> sounding_;
    std::uint64_t lastId_ = 0;
};

// Adds the audio system to the engine (a service and a frame system) with `backend`, the
// recording null backend by default. Installing again returns the system already there (with
// its backend swapped for `backend` when one is given).
AudioSystem& InstallAudio(Engine& engine, std::unique_ptr<AudioBackend> backend = nullptr);

}  // namespace engine
