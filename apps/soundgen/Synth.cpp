/*
 * Mixes a recipe's voices into one float buffer and packs samples as WAV bytes. Render sizes the
 * buffer from the recipe's duration, calls AddNote for each tone and each pitch of a track note,
 * then scales the mix to the wanted peak and fades the end of clips that do not loop. AddNote runs
 * oscillator, lowpass, highpass, then envelope and tremolo, and adds the result to what the buffer
 * already holds. Randomness comes only from the seeds, so the same recipe and sample rate repeat
 * the same noise.
 */
#include "apps/soundgen/Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace soundgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Band-limited step correction for the square and saw waves (fewer aliasing whistles).
double PolyBlep(double t, double dt) {
    // t is the phase in 0..1 and dt its step per sample. The result is nonzero only within one
    // step of the wrap: -1 at t = 0, and close to 1 just before t = 1. For a saw at phase 0 that
    // gives -1 + 1 = 0, the middle of the jump.
    if (dt <= 0.0) return 0.0;
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

class Rng {
public:
    explicit Rng(unsigned seed) : state_(seed * 2654435761u + 1u) {}
    // -1..1
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the upper 24 are used: 0..2^24-1
        // divided by 2^23, less 1, runs from -1 to just below 1.
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    std::uint32_t state_;
};

// Envelope level at `t` seconds into a note held for `gate` seconds.
double EnvelopeAt(const Envelope& e, double t, double gate) {
    auto held = [&](double s) {
        const double attack = std::max(e.attack, 0.001);
        if (s < attack) return s / attack;
        s -= attack;
        if (e.decay > 0.0 && s < e.decay) return 1.0 + (e.sustain - 1.0) * (s / e.decay);
        return e.sustain;
    };
    if (t < gate) return held(t);
    // The release starts from the level reached at the gate: with attack 0.01 and gate 0.005 that
    // is 0.5, and halfway through the release 0.5 * 0.25 = 0.125 is left.
    const double atGate = held(gate);
    const double release = std::max(e.release, 0.002);
    const double r = (t - gate) / release;
    if (r >= 1.0) return 0.0;
    return atGate * (1.0 - r) * (1.0 - r);
}

struct Target {
    std::vector<float>& buf;
    bool wrap;
};

// Adds one note of `voice` sweeping from f0 to f1 over its gate.
void AddNote(Target out, int sampleRate, const VoiceParams& v, double f0, double f1, double start, double gate,
             unsigned seed) {
    const double sr = sampleRate;
    // Has to match the minimum release in EnvelopeAt, or count would end the note before its level
    // reaches zero.
    const double release = std::max(v.env.release, 0.002);
    const auto count = static_cast<std::size_t>((gate + release) * sr);
    const auto first = static_cast<std::size_t>(std::llround(start * sr));
    const std::size_t total = out.buf.size();
    if (total == 0) return;
    Rng rng(seed);
    double phase = 0.0;
    double noiseValue = rng.Next();
    double lp = 0.0, hpIn = 0.0, hpOut = 0.0;
    const double lpA = v.lowpass > 0.0 ? 1.0 - std::exp(-kTwoPi * v.lowpass / sr) : 1.0;
    const double hpA = v.highpass > 0.0 ? 1.0 / (1.0 + kTwoPi * v.highpass / sr) : 0.0;
    double harmonicSum = 0.0;
    for (double h : v.harmonics) harmonicSum += h;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sr;
        const double frac = gate > 0.0 ? std::min(t / gate, 1.0) : 1.0;
        // Equal times give equal musical intervals: 300 to 620 Hz passes about 431 Hz halfway.
        // frac stops at 1, so the release tail stays at f1.
        double f = f0 * std::pow(f1 / f0, frac);
        if (v.vibratoRate > 0.0 && v.vibratoSemitones > 0.0) {
            f *= std::pow(2.0, v.vibratoSemitones / 12.0 * std::sin(kTwoPi * v.vibratoRate * t));
        }
        const double dt = f / sr;
        // Summing steps keeps the wave continuous while f changes; computing the phase as f * t
        // would make it jump.
        phase += dt;
        double s = 0.0;
        switch (v.wave) {
            case Wave::Sine:
                if (v.harmonics.empty() || harmonicSum <= 0.0) {
                    s = std::sin(kTwoPi * phase);
                } else {
                    for (std::size_t k = 0; k < v.harmonics.size(); ++k) {
                        s += v.harmonics[k] * std::sin(kTwoPi * phase * static_cast<double>(k + 1));
                    }
                    s /= harmonicSum;
                }
                break;
            case Wave::Square: {
                const double p = phase - std::floor(phase);
                s = p < v.duty ? 1.0 : -1.0;
                s += PolyBlep(p, dt);
                // q is the phase counted from the falling edge, wrapped to 0..1, so the same
                // correction serves the second jump with the opposite sign.
                double q = p - v.duty;
                q -= std::floor(q);
                s -= PolyBlep(q, dt);
                break;
            }
            case Wave::Saw: {
                const double p = phase - std::floor(phase);
                s = 2.0 * p - 1.0 - PolyBlep(p, dt);
                break;
            }
            case Wave::Triangle: {
                const double p = phase - std::floor(phase);
                s = 4.0 * std::abs(p - 0.5) - 1.0;
                break;
            }
            case Wave::Noise:
                // A new random value is drawn once per cycle and held: 4800 Hz at a sample rate of
                // 48000 changes it about every 10 samples.
                if (phase >= 1.0) {
                    phase -= std::floor(phase);
                    noiseValue = rng.Next();
                }
                s = noiseValue;
                break;
        }
        if (v.lowpass > 0.0) {
            lp += lpA * (s - lp);
            s = lp;
        }
        if (v.highpass > 0.0) {
            hpOut = hpA * (hpOut + s - hpIn);
            hpIn = s;
            s = hpOut;
        }
        double gain = v.volume * EnvelopeAt(v.env, t, gate);
        if (v.tremoloRate > 0.0 && v.tremoloDepth > 0.0) {
            gain *= 1.0 - v.tremoloDepth * (0.5 + 0.5 * std::sin(kTwoPi * v.tremoloRate * t));
        }
        std::size_t at = first + i;
        if (at >= total) {
            if (!out.wrap) break;
            // In a loop the tail folds onto the start: with a buffer of 48000, sample 49000 is
            // added at 1000.
            at %= total;
        }
        out.buf[at] += static_cast<float>(s * gain);
    }
}

}  // namespace

std::vector<float> Render(const Recipe& recipe, int sampleRate) {
    const double duration = recipe.Duration();
    std::vector<float> buf(static_cast<std::size_t>(std::max(1.0, std::ceil(duration * sampleRate))), 0.0f);
    Target out{buf, recipe.loop};
    for (const Tone& t : recipe.tones) {
        AddNote(out, sampleRate, t.voice, t.freqFrom, t.freqTo, t.start, t.length, t.voice.seed);
    }
    const double spb = recipe.SecondsPerBeat();
    for (const Track& tr : recipe.tracks) {
        const double trackSeconds = tr.Beats() * spb;
        double at = tr.start;
        unsigned noteSeed = tr.voice.seed;
        // A track shorter than the clip repeats to fill it.
        do {
            for (const Note& n : tr.notes) {
                if (at >= duration) break;
                const double gate = n.beats * spb;
                for (double f : n.freqs) AddNote(out, sampleRate, tr.voice, f, f, at, gate, ++noteSeed);
                at += gate;
            }
        } while (trackSeconds > 0.0 && at < duration - 1e-9);
    }
    float peak = 0.0f;
    for (float s : buf) peak = std::max(peak, std::abs(s));
    // A silent mix is left alone, since its peak of zero cannot be a divisor. With a loudest
    // sample of 2.0 and peak 0.8 everything is scaled by 0.4, so vol only sets the balance between
    // voices.
    if (peak > 0.0f) {
        const float scale = static_cast<float>(recipe.peak) / peak;
        for (float& s : buf) s *= scale;
    }
    if (!recipe.loop) {
        // A short fade at a cut end keeps the last sample from clicking.
        const std::size_t fade = std::min<std::size_t>(buf.size(), static_cast<std::size_t>(sampleRate / 200));
        for (std::size_t i = 0; i < fade; ++i) {
            buf[buf.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
        }
    }
    return buf;
}

std::vector<std::uint8_t> EncodeWav16(const std::vector<float>& samples, int sampleRate) {
    std::vector<std::uint8_t> out;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.reserve(44 + dataBytes);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (float s : samples) {
        // Clamping comes first so that louder input cannot wrap around. Scaling by 32767 fits both
        // ends into 16 bits: 1.0 gives 32767 and -1.0 gives -32767.
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

}  // namespace soundgen
