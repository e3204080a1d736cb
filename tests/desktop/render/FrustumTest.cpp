#include "engine/render/gl/Frustum.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using engine::render::gl::Frustum;

// A camera at the origin looking down -z with a 60 degree view, as GL sees it.
Frustum Camera(float farDistance) {
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 9.0f / 16.0f, 0.3f, 1000.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    return Frustum(proj * view, glm::vec3(0.0f), farDistance);
}

TEST(Frustum, SpheresInsideOrTouchingAreSeenTheOthersNot) {
    struct Case {
        glm::vec3 centre;
        float radius;
        float far;
        bool seen;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, -10.0f}, 1.0f, 0.0f, true},      // straight ahead
        {{0.0f, 0.0f, 10.0f}, 1.0f, 0.0f, false},      // behind
        {{0.0f, 0.0f, 0.5f}, 1.0f, 0.0f, true},        // behind, but reaching into the view
        {{30.0f, 0.0f, -10.0f}, 1.0f, 0.0f, false},    // far to the right of a narrow picture
        {{30.0f, 0.0f, -10.0f}, 30.0f, 0.0f, true},    // ... unless big enough to reach in
        {{0.0f, 20.0f, -10.0f}, 1.0f, 0.0f, false},    // above
        {{0.0f, 0.0f, -150.0f}, 2.0f, 100.0f, false},  // past the fog's end
        {{0.0f, 0.0f, -101.0f}, 2.0f, 100.0f, true},   // its near side is within it
        {{0.0f, 0.0f, -150.0f}, 2.0f, 0.0f, true},     // no distance limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Camera(c.far).Sees(c.centre, c.radius), c.seen)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius << " far " << c.far;
    }
}

TEST(Frustum, TheBoxRadiusCoversTheScaledUnitBox) {
    const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(5.0f)), glm::vec3(2.0f, 4.0f, 4.0f));
    EXPECT_FLOAT_EQ(Frustum::BoxRadius(m), 3.0f);  // half the diagonal of 2 x 4 x 4
}

}  // namespace
