#include "engine/platform/Random.h"

#include <algorithm>

namespace engine {

int Random::Range(int min, int max) {
    if (max <= min) return min;
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
    // Rejection keeps every value equally likely: draws at or above the last whole multiple of
    // `span` are thrown away.
    const std::uint32_t limit = static_cast<std::uint32_t>((std::uint64_t{1} << 32) / span * span);
    std::uint64_t draw = 0;
    do {
        draw = NextUInt();
    } while (limit != 0 && draw >= limit);
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(draw % span));
}

float Random::Value() {
    // 24 bits, the precision of a float: k / (2^24 - 1) for k in 0..2^24-1 reaches both 0 and 1.
    const std::uint32_t k = NextUInt() >> 8;
    return static_cast<float>(static_cast<double>(k) / 16777215.0);
}

float Random::Range(float min, float max) {
    const double t = Value();
    const double v = static_cast<double>(min) + (static_cast<double>(max) - static_cast<double>(min)) * t;
    const float lo = std::min(min, max);
    const float hi = std::max(min, max);
    return std::clamp(static_cast<float>(v), lo, hi);
}

glm::vec3 Random::InsideUnitSphere() {
    for (;;) {
        const glm::vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
    }
}

}  // namespace engine
