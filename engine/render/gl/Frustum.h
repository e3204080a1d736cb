#pragma once
// Which objects can be on screen: the six planes of a view-projection matrix, and a test of a
// bounding sphere against them. Objects wholly outside (behind the camera, beside the picture,
// or past the distance where the fog has swallowed everything) need not be drawn.
#include <array>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::render::gl {

class Frustum {
public:
    // `farDistance` > 0 also drops what lies farther than that from `eye` (0: no such limit).
    Frustum(const glm::mat4& viewProj, const glm::vec3& eye, float farDistance) : eye_(eye), far_(farDistance) {
        const glm::mat4 m = glm::transpose(viewProj);  // rows of viewProj as columns
        planes_ = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
        for (glm::vec4& p : planes_) {
            const float len = glm::length(glm::vec3(p));
            if (len > 0.0f) p /= len;
        }
    }

    bool Sees(const glm::vec3& centre, float radius) const {
        for (const glm::vec4& p : planes_) {
            if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
        }
        return far_ <= 0.0f || glm::distance(centre, eye_) - radius <= far_;
    }

    // The sphere around the box -0.5..0.5 placed by `model`.
    static float BoxRadius(const glm::mat4& model) {
        const float a = glm::length(glm::vec3(model[0])), b = glm::length(glm::vec3(model[1])),
                    c = glm::length(glm::vec3(model[2]));
        return 0.5f * std::sqrt(a * a + b * b + c * c);
    }

private:
    std::array<glm::vec4, 6> planes_{};
    glm::vec3 eye_;
    float far_;
};

}  // namespace engine::render::gl
