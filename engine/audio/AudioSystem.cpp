/*
 * Connects the sources to the mixer backend and drives their clocks. A source registers itself
 * when it starts a sound; EndFrame advances the listed sources, drops those that have gone quiet
 * or been destroyed, and then lets the backend close the frame. Events pass through Submit, which
 * stamps the frame count, so an End raised while advancing reaches the backend before its own
 * EndFrame. A source's registered_ flag has to agree with its presence in the list.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"

namespace engine {

const char* ToString(AudioEventKind kind) {
    switch (kind) {
        case AudioEventKind::Play: return "Play";
        case AudioEventKind::Pause: return "Pause";
        case AudioEventKind::UnPause: return "UnPause";
        case AudioEventKind::Stop: return "Stop";
        case AudioEventKind::End: return "End";
        case AudioEventKind::OneShot: return "OneShot";
        case AudioEventKind::VolumeChange: return "VolumeChange";
        case AudioEventKind::PitchChange: return "PitchChange";
        case AudioEventKind::MuteChange: return "MuteChange";
        case AudioEventKind::LoopChange: return "LoopChange";
    }
    return "?";
}

void NullAudioBackend::Submit(const AudioEvent& event) {
    events_.push_back(event);
    if (limit_ != 0 && events_.size() > limit_) events_.pop_front();
}

std::vector<AudioEvent> NullAudioBackend::EventsOf(AudioEventKind kind) const {
    std::vector<AudioEvent> out;
    for (const AudioEvent& e : events_) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

std::size_t NullAudioBackend::Count(AudioEventKind kind, const std::string& clipName) const {
    return static_cast<std::size_t>(std::count_if(events_.begin(), events_.end(), [&](const AudioEvent& e) {
        return e.kind == kind && e.clipName == clipName;
    }));
}

AudioSystem::AudioSystem(Engine& engine, std::unique_ptr<AudioBackend> backend)
    : engine_(engine), clips_(engine.log()) {
    SetBackend(std::move(backend));
}

AudioSystem::~AudioSystem() {
    engine_.RemoveSystem(this);
    // Sources may outlive the system; clearing the flag lets them register with a later one.
    for (auto& h : sounding_) {
        if (AudioSource* s = h.get()) s->registered_ = false;
    }
}

void AudioSystem::SetBackend(std::unique_ptr<AudioBackend> backend) {
    // backend_ is never left null, which Submit and EndFrame rely on.
    backend_ = backend ? std::move(backend) : std::make_unique<NullAudioBackend>();
}

void AudioSystem::Submit(AudioEvent event) {
    event.frame = engine_.time().frameCount;
    backend_->Submit(event);
}

// Does not look for duplicates: the source's registered_ flag prevents them, and a second entry
// would advance the source twice per frame.
void AudioSystem::Register(AudioSource& source) { sounding_.push_back(source.handleAs<AudioSource>()); }

void AudioSystem::EndFrame(Engine& engine) {
    const double dt = engine.time().unscaledDeltaTime;
    for (std::size_t i = 0; i < sounding_.size(); ++i) {
        if (AudioSource* s = sounding_[i].get()) s->Advance(dt);
    }
    std::erase_if(sounding_, [](const Handle<AudioSource>& h) {
        AudioSource* s = h.get();
        if (s == nullptr) return true;
        if (s->sounding()) return false;
        // Cleared together with the entry, or the next Play would skip registration and its clock
        // would stand still.
        s->registered_ = false;
        return true;
    });
    backend_->EndFrame();
}

std::size_t AudioSystem::soundingSourceCount() const {
    return static_cast<std::size_t>(std::count_if(sounding_.begin(), sounding_.end(), [](const Handle<AudioSource>& h) {
        const AudioSource* s = h.get();
        // A source stopped since the last EndFrame is still listed, so it is filtered out here.
        return s != nullptr && s->sounding();
    }));
}

AudioSystem& InstallAudio(Engine& engine, std::unique_ptr<AudioBackend> backend) {
    if (AudioSystem* existing = engine.TryService<AudioSystem>()) {
        // SetBackend would turn null into the recording backend, so a call without a backend
        // leaves the current one in place.
        if (backend) existing->SetBackend(std::move(backend));
        return *existing;
    }
    AudioSystem& sys = engine.AddService(std::make_unique<AudioSystem>(engine, std::move(backend)));
    engine.AddSystem(&sys);
    return sys;
}

}  // namespace engine
