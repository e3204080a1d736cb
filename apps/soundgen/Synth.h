#pragma once
// Turns a recipe into samples: simple subtractive synthesis (oscillators with envelopes,
// sweeps, vibrato, tremolo and one-pole filters), mixed and normalised to the recipe's peak.
// The same recipe always gives the same samples (the noise is seeded).
#include <cstdint>
#include <string>
#include <vector>

#include "apps/soundgen/Recipe.h"

namespace soundgen {

inline constexpr int kDefaultSampleRate = 22050;

// Mono samples in -1..1, Duration() seconds long.
std::vector<float> Render(const Recipe& recipe, int sampleRate = kDefaultSampleRate);

// A RIFF/WAVE file: 16-bit PCM, mono.
std::vector<std::uint8_t> EncodeWav16(const std::vector<float>& samples, int sampleRate);

}  // namespace soundgen
