/*
 * Checks the lists of primitive shapes that AppendLook builds for a named look, without a window
 * or GL context. Build fills in one fixed size and colour set and returns the parts, and the tests
 * examine their model matrices. They cover where the parts lie, what an unknown name gives, and
 * which looks change with time.
 */
#include "apps/herdhop/desktop/ShapeModels.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace desktop {
namespace {

using engine::render::gl::MeshId;
using engine::render::gl::Shape;

std::vector<Shape> Build(std::string_view shape, float time = 0.0f, glm::vec3 at = glm::vec3(0.0f)) {
    LookParams p;
    p.shape = shape;
    p.size = {1.4f, 1.6f, 2.6f};
    p.body = engine::ui::Color(0.5f, 0.4f, 0.3f);
    p.accent = engine::ui::Color(0.1f, 0.1f, 0.1f);
    p.world = glm::translate(glm::mat4(1.0f), at);
    p.time = time;
    std::vector<Shape> out;
    // The return value is the number of parts appended; as `out` starts empty, it must equal the
    // size.
    const std::size_t n = AppendLook(p, out);
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(ShapeModels, EveryKnownShapeIsAModelInsideItsBox) {
    for (const char* s : {"horse", "antelope", "deer", "bovine", "pig", "rodent", "fox", "anteater", "bear", "ankylosaur",
                          "cat", "lion", "elephant", "sauropod", "stegosaur", "ceratopsian", "theropod", "hadrosaur",
                          "pachycephalosaur", "ape", "seal", "bird", "eagle", "tree", "acacia", "fern", "rock", "basalt",
                          "snowmound", "emberrock", "iceblock", "post", "coin", "spring", "bush", "box", "banner", "burst", "star"}) {
        // Built away from the origin, so a part that ignored the look's world matrix would fall
        // outside the box.
        const auto parts = Build(s, 0.0f, {10.0f, 0.0f, 20.0f});
        ASSERT_FALSE(parts.empty()) << s;
        for (const Shape& p : parts) {
            const glm::vec3 centre(p.model[3]);
            // every part's centre lies within the look's box around its object (with a little slack
            // for ears, tails and trunks)
            EXPECT_NEAR(centre.x, 10.0f, 0.7f * 1.4f) << s;
            // Half the height would be 0.5 * 1.6 = 0.8; the factor 0.7 allows 1.12.
            EXPECT_NEAR(centre.y, 0.0f, 0.7f * 1.6f) << s;
            EXPECT_NEAR(centre.z, 20.0f, 0.7f * 2.6f) << s;
        }
    }
}

TEST(ShapeModels, UnknownShapesAreTheirBox) {
    const auto parts = Build("Wall_Left_whatever");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].mesh, MeshId::Cube);
    // The length of a matrix column is the scale along that axis.
    EXPECT_FLOAT_EQ(glm::length(glm::vec3(parts[0].model[0])), 1.4f);
    EXPECT_FLOAT_EQ(glm::length(glm::vec3(parts[0].model[1])), 1.6f);
    EXPECT_FLOAT_EQ(glm::length(glm::vec3(parts[0].model[2])), 2.6f);
}

TEST(ShapeModels, AnimalsMoveTheirLegsAndCoinsSpin) {
    for (const char* s : {"horse", "theropod", "eagle", "coin", "burst", "star"}) {
        const auto a = Build(s, 0.0f), b = Build(s, 0.13f);
        ASSERT_EQ(a.size(), b.size()) << s;
        bool moved = false;
        // One changed part is enough, as bodies may stay still while legs move.
        for (std::size_t i = 0; i < a.size(); ++i) moved = moved || a[i].model != b[i].model;
        EXPECT_TRUE(moved) << s;
    }
    const auto rock0 = Build("rock", 0.0f), rock1 = Build("rock", 0.5f);
    EXPECT_EQ(rock0[0].model, rock1[0].model);  // props stand still
}

}  // namespace
}  // namespace desktop
