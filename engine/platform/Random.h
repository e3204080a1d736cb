#pragma once
// The one seeded random generator. The draws depend only on the seed: the generator is a 32-bit
// Mersenne twister (its output is fixed by the C++ standard) and every mapping to a range is done
// here, not by the standard library's distributions, whose output differs between libraries.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint32_t seed = 0) : gen_(seed) {}

    void Seed(std::uint32_t seed) {
        gen_.seed(seed);
        if (onSeed) onSeed(seed);
    }
    // Sees every new seed (a recorder of a session writes it down); may be empty.
    std::function<void(std::uint32_t)> onSeed;

    // The next raw 32-bit draw.
    std::uint32_t NextUInt() { return static_cast<std::uint32_t>(gen_()); }

    // An integer in [min, max): `max` excluded; `min` when max <= min. Every value equally likely.
    int Range(int min, int max);
    // A float between `min` and `max`, both included (the order of the two does not matter).
    float Range(float min, float max);
    // A float in [0, 1], both ends included.
    float Value();
    // A point inside the sphere of radius 1 (length <= 1), uniformly spread.
    glm::vec3 InsideUnitSphere();

private:
    std::mt19937 gen_;
};

}  // namespace engine
