/*
 * Runs the playback clock of one object's sounds and reports changes as events through the audio
 * system. Play and PlayOneShot give a voice a fresh id, emit its start and register the source;
 * Advance then moves the positions and emits End when a clip runs out. The main clip and the
 * one-shots share one volume, pitch, mute and paused flag. State is changed before the event goes
 * out, except where the event must still describe the old state, as in Stop.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

// NaN becomes the lower bound. If it got through, the setters' equality checks would never match
// again and the positions would turn into NaN.
float Clamped(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Whether a voice at `t` has reached the end of a clip of `length` seconds.
bool AtEnd(double t, double length) { return t + kTimeEpsilon >= length; }

}  // namespace

// Ids, voices, position and registration stay at their defaults, so the copy draws its own source
// id on its first event and a backend can tell it from the original.
AudioSource::AudioSource(const AudioSource& o)
    : Cloneable<AudioSource, Component>(o),
      clip_(o.clip_),
      volume_(o.volume_),
      pitch_(o.pitch_),
      loop_(o.loop_),
      mute_(o.mute_),
      playOnAwake_(o.playOnAwake_) {}

AudioSystem* AudioSource::System() const { return engine().TryService<AudioSystem>(); }

void AudioSource::Emit(AudioEventKind kind, std::uint64_t voice, const AudioClip* clip, float scale) {
    AudioSystem* sys = System();
    if (sys == nullptr) return;
    // Drawn on the first event and kept from then on, so a backend can group the voices of this
    // source.
    if (id_ == 0) id_ = sys->NewId();
    const bool main = voice == 0 || voice == mainVoice_;
    AudioEvent e;
    e.kind = kind;
    e.sourceName = name();
    if (clip != nullptr) {
        e.clipName = clip->name;
        // The event has to share ownership of the samples, but only a raw pointer came in, so the
        // owning pointer is looked up again in clip_ or the one-shots.
        if (clip == clip_.get()) {
            e.clip = clip_;
        } else {
            for (const OneShot& o : oneShots_) {
                if (o.clip.get() == clip) e.clip = o.clip;
            }
        }
    }
    e.volume = volume_;
    e.volumeScale = scale;
    e.pitch = pitch_;
    e.loop = main && loop_;
    e.mute = mute_;
    e.time = main ? time_ : 0.0;
    e.sourceId = id_;
    e.voiceId = voice;
    sys->Submit(std::move(e));
}

void AudioSource::Register() {
    if (registered_) return;
    if (AudioSystem* sys = System()) {
        sys->Register(*this);
        registered_ = true;
    }
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
    if (clip == clip_) return;
    // Stopping before the swap lets the Stop event name the old clip.
    if (mainActive_) Stop();
    clip_ = std::move(clip);
    time_ = 0.0;
}

bool AudioSource::SetClip(std::string_view clipName) {
    AudioSystem* sys = System();
    if (sys == nullptr) {
        engine().log().Error("AudioSource on '" + name() + "': no audio system to find clip '" +
                             std::string(clipName) + "'");
        return false;
    }
    auto found = sys->clips().Find(clipName);
    if (!found) return false;
    SetClip(std::move(found));
    return true;
}

void AudioSource::SetVolume(float volume) {
    volume = Clamped(volume, 0.0f, 1.0f);
    if (volume == volume_) return;
    volume_ = volume;
    if (sounding()) Emit(AudioEventKind::VolumeChange, 0, mainActive_ ? clip_.get() : nullptr);
}

void AudioSource::SetPitch(float pitch) {
    pitch = Clamped(pitch, 0.0f, 3.0f);
    if (pitch == pitch_) return;
    pitch_ = pitch;
    if (sounding()) Emit(AudioEventKind::PitchChange, 0, mainActive_ ? clip_.get() : nullptr);
}

void AudioSource::SetLoop(bool loop) {
    if (loop == loop_) return;
    loop_ = loop;
    if (mainActive_) Emit(AudioEventKind::LoopChange, 0, clip_.get());
}

void AudioSource::SetMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    if (sounding()) Emit(AudioEventKind::MuteChange, 0, mainActive_ ? clip_.get() : nullptr);
}

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        engine().log().Warning("AudioSource on '" + name() + "': cannot play while disabled or inactive");
        return;
    }
    if (!clip_) {
        engine().log().Warning("AudioSource on '" + name() + "': no clip to play");
        return;
    }
    // Only a paused main clip keeps its position; one that is already playing starts over.
    // Clearing paused_ below also releases one-shots held by Pause.
    if (!(mainActive_ && paused_)) time_ = 0.0;
    mainActive_ = true;
    paused_ = false;
    AudioSystem* sys = System();
    // Even a resume takes a new voice id, so the backend sees a new main voice that replaces the
    // old one and starts at time_.
    mainVoice_ = sys != nullptr ? sys->NewId() : 0;
    Emit(AudioEventKind::Play, mainVoice_, clip_.get());
    Register();
}

void AudioSource::Pause() {
    if (paused_ || !sounding()) return;
    paused_ = true;
    Emit(AudioEventKind::Pause, 0, mainActive_ ? clip_.get() : nullptr);
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    Emit(AudioEventKind::UnPause, 0, mainActive_ ? clip_.get() : nullptr);
}

void AudioSource::Stop() {
    // Sent before the state is cleared, because sounding() and the event's clip and time depend on
    // it.
    if (sounding()) Emit(AudioEventKind::Stop, 0, mainActive_ ? clip_.get() : nullptr);
    mainActive_ = false;
    paused_ = false;
    time_ = 0.0;
    oneShots_.clear();
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
    if (!isActiveAndEnabled()) {
        engine().log().Warning("AudioSource on '" + name() + "': cannot play while disabled or inactive");
        return;
    }
    if (!clip) {
        engine().log().Warning("AudioSource on '" + name() + "': no clip for a one-shot");
        return;
    }
    AudioSystem* sys = System();
    OneShot shot;
    shot.voice = sys != nullptr ? sys->NewId() : 0;
    shot.clip = std::move(clip);
    shot.scale = Clamped(volumeScale, 0.0f, 1.0f);
    // Stored before the event is sent, because Emit finds the owning clip pointer by searching
    // oneShots_.
    oneShots_.push_back(shot);
    Emit(AudioEventKind::OneShot, shot.voice, shot.clip.get(), shot.scale);
    Register();
}

void AudioSource::Advance(double realSeconds) {
    if (paused_ || !(realSeconds > 0.0)) return;
    // At pitch 2 a frame of 0.02 s moves the voices by 0.04 s; pitch 0 holds them in place.
    const double step = realSeconds * pitch_;
    if (mainActive_ && clip_) {
        time_ += step;
        const double length = clip_->length;
        if (AtEnd(time_, length)) {
            if (loop_) {
                // fmod keeps the overshoot, so a 2 s loop that reaches 2.1 s goes on at 0.1 s. A
                // time just short of the length passes AtEnd but is left unchanged by fmod; the
                // next line sends it to 0.
                time_ = std::fmod(time_, length);
                if (AtEnd(time_, length)) time_ = 0.0;
            } else {
                // End reports the full length as its position; the reset to 0 has to wait until
                // the event is out.
                time_ = length;
                Emit(AudioEventKind::End, mainVoice_, clip_.get());
                mainActive_ = false;
                time_ = 0.0;
            }
        }
    }
    for (std::size_t i = 0; i < oneShots_.size();) {
        OneShot& o = oneShots_[i];
        o.time += step;
        if (AtEnd(o.time, o.clip->length)) {
            // Emit still needs the entry to find its clip, so the erase comes after it. The next
            // one-shot then slides into slot i, which is why i does not advance.
            Emit(AudioEventKind::End, o.voice, o.clip.get(), o.scale);
            oneShots_.erase(oneShots_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void AudioSource::OnActivated() {
    // The clip check keeps a source without one quiet here, where Play would log a warning.
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDeactivated() { Stop(); }

}  // namespace engine
