#include "apps/herdhop/desktop/Themes.h"

namespace desktop {

engine::render::gl::Environment EnvironmentForTheme(int theme) {
    using engine::ui::Color;
    engine::render::gl::Environment e;
    switch (theme) {
        case 1:  // Savanna: a low sun in golden air
            e.lightDirection = {-0.45f, -0.7f, 0.55f};
            e.lightColor = Color(1.0f, 0.9f, 0.72f);
            e.skyAmbient = Color(0.68f, 0.6f, 0.48f);
            e.groundAmbient = Color(0.42f, 0.33f, 0.2f);
            e.sky = Color(0.97f, 0.8f, 0.52f);
            e.fogStart = 35.0f;
            e.fogEnd = 130.0f;
            break;
        case 2:  // Jungle: green, humid, short sight
            e.lightDirection = {0.25f, -0.9f, 0.35f};
            e.lightColor = Color(0.92f, 1.0f, 0.82f);
            e.skyAmbient = Color(0.45f, 0.6f, 0.45f);
            e.groundAmbient = Color(0.2f, 0.3f, 0.16f);
            e.sky = Color(0.5f, 0.72f, 0.55f);
            e.fogStart = 25.0f;
            e.fogEnd = 95.0f;
            break;
        case 3:  // Glacier: bright cold light off the snow
            e.lightDirection = {-0.3f, -0.8f, 0.5f};
            e.lightColor = Color(0.92f, 0.96f, 1.0f);
            e.skyAmbient = Color(0.72f, 0.8f, 0.92f);
            e.groundAmbient = Color(0.55f, 0.6f, 0.7f);
            e.sky = Color(0.8f, 0.9f, 0.99f);
            e.fogStart = 30.0f;
            e.fogEnd = 125.0f;
            break;
        case 4:  // Volcano: red glow from below, smoke
            e.lightDirection = {0.4f, -0.75f, 0.5f};
            e.lightColor = Color(1.0f, 0.62f, 0.42f);
            e.skyAmbient = Color(0.42f, 0.24f, 0.2f);
            e.groundAmbient = Color(0.45f, 0.15f, 0.06f);
            e.sky = Color(0.33f, 0.15f, 0.12f);
            e.fogStart = 20.0f;
            e.fogEnd = 85.0f;
            break;
        default:
            break;
    }
    return e;
}

}  // namespace desktop
