/*
 * Builds clips with or without PCM data, checks them and keeps the accepted ones by name. The
 * factories fill a clip without judging it; Validate runs in Register, so a badly built clip is
 * found only there. An accepted clip moves into a shared const object, which lets a voice go on
 * holding it after the library has replaced it. frameCount and Sample hide which of the two
 * formats a clip uses.
 */
#include "engine/audio/AudioClip.h"

#include <cmath>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr int kMaxSampleRate = 384000;
// A day of sound is far more than any clip; it keeps the position arithmetic well conditioned.
constexpr double kMaxLength = 86400.0;

template <class S>
AudioClip WithSamples(std::string name, int sampleRate, int channels, std::vector<S> samples,
                      std::vector<S> AudioClip::*field) {
    AudioClip c;
    c.name = std::move(name);
    c.sampleRate = sampleRate;
    c.channels = channels;
    c.*field = std::move(samples);
    // A rate or channel count of 0 or less leaves length at 0, which Validate refuses. 88200
    // stereo samples at 44100 Hz give 44100 frames and a length of 1 s.
    if (sampleRate > 0 && channels > 0) c.length = static_cast<double>(c.frameCount()) / sampleRate;
    return c;
}

}  // namespace

AudioClip AudioClip::Silent(std::string name, double seconds) {
    AudioClip c;
    c.name = std::move(name);
    c.length = seconds;
    return c;
}

AudioClip AudioClip::FromFloat(std::string name, int sampleRate, int channels, std::vector<float> samples) {
    return WithSamples(std::move(name), sampleRate, channels, std::move(samples), &AudioClip::floatSamples);
}

AudioClip AudioClip::FromInt16(std::string name, int sampleRate, int channels, std::vector<std::int16_t> samples) {
    return WithSamples(std::move(name), sampleRate, channels, std::move(samples), &AudioClip::int16Samples);
}

SampleFormat AudioClip::format() const {
    if (!floatSamples.empty()) return SampleFormat::Float32;
    if (!int16Samples.empty()) return SampleFormat::Int16;
    return SampleFormat::None;
}

std::size_t AudioClip::frameCount() const {
    if (channels <= 0) return 0;
    // A valid clip fills at most one of the two vectors, so the sum is the size of that one. The
    // division drops a partial frame: 5 stereo samples count as 2 frames.
    return (floatSamples.size() + int16Samples.size()) / static_cast<std::size_t>(channels);
}

float AudioClip::Sample(std::size_t frame, int channel) const {
    if (channel < 0 || channel >= channels || frame >= frameCount()) return 0.0f;
    const std::size_t i = frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel);
    if (!floatSamples.empty()) return floatSamples[i];
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    return static_cast<float>(int16Samples[i]) / 32768.0f;
}

std::string AudioClip::Validate() const {
    if (name.empty()) return "the clip has no name";
    if (!std::isfinite(length) || length <= 0.0 || length > kMaxLength) return "length must be above 0 s";
    if (!floatSamples.empty() && !int16Samples.empty()) return "samples in two formats";
    // A silent clip needs only a name and a length; its rate and channels are not checked.
    if (format() == SampleFormat::None) return {};
    if (channels != 1 && channels != 2) return "channels must be 1 or 2";
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate) return "sample rate out of range";
    if ((floatSamples.size() + int16Samples.size()) % static_cast<std::size_t>(channels) != 0) {
        return "sample count is not a whole number of frames";
    }
    const double fromSamples = static_cast<double>(frameCount()) / sampleRate;
    // One frame of slack absorbs rounding: 500 frames at 1000 Hz last 0.5 s, so a length of 0.5005
    // s passes and 0.502 s does not.
    if (std::abs(fromSamples - length) > 1.0 / sampleRate) return "length does not match the samples";
    return {};
}

std::shared_ptr<const AudioClip> ClipLibrary::Register(AudioClip clip) {
    const std::string problem = clip.Validate();
    if (!problem.empty()) {
        log_.Error("Audio clip '" + clip.name + "' refused: " + problem);
        return nullptr;
    }
    auto shared = std::make_shared<const AudioClip>(std::move(clip));
    // The key comes from the shared object because clip has been moved from.
    clips_[shared->name] = shared;
    return shared;
}

std::shared_ptr<const AudioClip> ClipLibrary::Find(std::string_view name) const {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    log_.Warning("Audio clip not found: '" + std::string(name) + "'");
    return nullptr;
}

bool ClipLibrary::Has(std::string_view name) const { return clips_.find(name) != clips_.end(); }

std::vector<std::string> ClipLibrary::Names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& [n, c] : clips_) out.push_back(n);
    return out;
}

}  // namespace engine
