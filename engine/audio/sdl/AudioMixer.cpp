/*
 * Turns audio events into voices and sums those voices into interleaved float output. Apply keeps
 * the voice table in step with the sources, while Mix resamples each unpaused voice from its
 * clip's rate to the device's and adds it to the block. Gain moves to its new target across one
 * block instead of jumping. A voice leaves the table either through an event or by playing out in
 * Mix, so an event may name an id that is already gone.
 */
#include "engine/audio/sdl/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {

// A rate of at least 1 keeps the division in Mix valid, and at least one channel keeps the output
// frame from being empty.
AudioMixer::AudioMixer(int deviceRate, int deviceChannels)
    : rate_(std::max(deviceRate, 1)), channels_(std::clamp(deviceChannels, 1, 8)) {}

template <class Fn>
void AudioMixer::ForSource(std::uint64_t source, Fn&& fn) {
    for (auto& [id, v] : voices_) {
        if (v.source == source) fn(v);
    }
}

void AudioMixer::Start(const AudioEvent& e, bool main) {
    if (main) {
        // One main voice per source: a new Play replaces the old one.
        for (auto it = voices_.begin(); it != voices_.end();) {
            it = (it->second.source == e.sourceId && it->second.main) ? voices_.erase(it) : std::next(it);
        }
    }
    // Comes after the removal above, so playing a clip without samples still silences the previous
    // main voice.
    if (!e.clip || e.clip->frameCount() == 0 || e.clip->sampleRate <= 0) return;  // a clip without samples
    Voice v;
    v.source = e.sourceId;
    v.clip = e.clip;
    v.main = main;
    v.loop = main && e.loop;
    v.mute = e.mute;
    v.volume = e.volume;
    v.scale = main ? 1.0f : e.volumeScale;
    v.pitch = e.pitch;
    // Seconds become clip frames: 1.5 s at 44100 Hz is frame 66150. This is how a resumed clip
    // carries on from its held time.
    v.position = main ? std::max(0.0, e.time) * e.clip->sampleRate : 0.0;
    // Starting at the target gain keeps the first block from fading in.
    v.gain = v.Target();
    voices_[e.voiceId] = std::move(v);
}

void AudioMixer::Apply(const AudioEvent& e) {
    switch (e.kind) {
        case AudioEventKind::Play:
            Start(e, true);
            // Play also releases one-shots held by an earlier Pause, matching the single paused
            // flag in the source.
            ForSource(e.sourceId, [](Voice& v) { v.paused = false; });
            break;
        case AudioEventKind::OneShot:
            Start(e, false);
            break;
        case AudioEventKind::Pause:
            ForSource(e.sourceId, [](Voice& v) { v.paused = true; });
            break;
        case AudioEventKind::UnPause:
            ForSource(e.sourceId, [](Voice& v) { v.paused = false; });
            break;
        case AudioEventKind::Stop:
            for (auto it = voices_.begin(); it != voices_.end();) {
                it = it->second.source == e.sourceId ? voices_.erase(it) : std::next(it);
            }
            break;
        case AudioEventKind::End:
            // Does nothing when Mix has already dropped the voice.
            voices_.erase(e.voiceId);
            break;
        case AudioEventKind::VolumeChange:
            ForSource(e.sourceId, [&](Voice& v) { v.volume = e.volume; });
            break;
        case AudioEventKind::PitchChange:
            ForSource(e.sourceId, [&](Voice& v) { v.pitch = e.pitch; });
            break;
        case AudioEventKind::MuteChange:
            ForSource(e.sourceId, [&](Voice& v) { v.mute = e.mute; });
            break;
        case AudioEventKind::LoopChange:
            ForSource(e.sourceId, [&](Voice& v) {
                if (v.main) v.loop = e.loop;
            });
            break;
    }
}

std::size_t AudioMixer::audibleCount() const {
    return static_cast<std::size_t>(std::count_if(voices_.begin(), voices_.end(), [](const auto& kv) {
        const Voice& v = kv.second;
        // Gain is not looked at, so a muted voice counts as well.
        return !v.paused && v.position < static_cast<double>(v.clip->frameCount());
    }));
}

void AudioMixer::Mix(float* out, std::size_t frames) {
    std::fill(out, out + frames * static_cast<std::size_t>(channels_), 0.0f);
    if (frames == 0) return;
    finished_.clear();
    const float invFrames = 1.0f / static_cast<float>(frames);
    for (auto& [id, v] : voices_) {
        const AudioClip& clip = *v.clip;
        const float target = v.Target();
        if (v.paused) {
            // A paused voice keeps its position but takes the current gain at once, so it resumes
            // without a ramp.
            v.gain = target;
            continue;
        }
        const auto length = static_cast<double>(clip.frameCount());
        // Clip frames per output frame: a 22050 Hz clip on a 44100 Hz device steps by 0.5 at pitch
        // 1 and by 1.0 at pitch 2.
        const double step = static_cast<double>(clip.sampleRate) / rate_ * std::max(0.0f, v.pitch);
        const int clipChannels = std::max(clip.channels, 1);
        const float g0 = v.gain;
        // A linear ramp avoids a click when the gain changes. Going from 0 to 1 over 4 frames uses
        // 0, 0.25, 0.5 and 0.75, and the next block begins at 1.
        const float dg = (target - g0) * invFrames;
        for (std::size_t f = 0; f < frames; ++f) {
            if (v.position >= length) {
                if (!v.loop) break;
                // length is above 0 here because Start refuses clips without frames. The overshoot
                // is kept, so the loop stays in time.
                v.position = std::fmod(v.position, length);
            }
            const auto i0 = static_cast<std::size_t>(v.position);
            const float frac = static_cast<float>(v.position - static_cast<double>(i0));
            std::size_t i1 = i0 + 1;
            // The last frame blends into frame 0 when looping and is held otherwise, so nothing is
            // read past the end.
            if (i1 >= clip.frameCount()) i1 = v.loop ? 0 : i0;
            const float gain = (g0 + dg * static_cast<float>(f)) * masterGain;
            float* frame = out + f * static_cast<std::size_t>(channels_);
            for (int c = 0; c < channels_; ++c) {
                // Mono clips go to every channel; stereo maps channel by channel (extra output
                // channels take the clip's last one).
                const int cc = std::min(c, clipChannels - 1);
                const float a = clip.Sample(i0, cc);
                const float b = clip.Sample(i1, cc);
                // Interpolates between neighbouring frames: position 2.25 takes 0.75 of frame 2
                // and 0.25 of frame 3.
                frame[c] += (a + (b - a) * frac) * gain;
            }
            v.position += step;
        }
        v.gain = target;
        // Ids are only collected here, since erasing the current voice would invalidate the
        // running loop.
        if (!v.loop && v.position >= length) finished_.push_back(id);
    }
    // A voice that played out is dropped; its source's clock sends End on its own schedule.
    for (std::uint64_t id : finished_) voices_.erase(id);
    // Clamped once after all voices are summed: two voices at 0.8 add up to 1.6 and come out as 1.
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels_); ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

}  // namespace engine::audio
