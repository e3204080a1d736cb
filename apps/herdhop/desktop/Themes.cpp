/*
 * Copies the light, ambient, sky and fog values of a theme's look into the renderer's Environment.
 */
#include "apps/herdhop/desktop/Themes.h"

#include "game/data/Themes.h"

namespace desktop {

engine::render::gl::Environment EnvironmentForTheme(engine::Engine& e, int theme) {
    using engine::ui::Color;
    engine::render::gl::Environment env;
    // Tested before the lookup, so that Get is asked only for a real theme; other numbers keep
    // Environment's own defaults.
    if (!game::Themes::IsTheme(theme)) return env;
    const common::ThemeLook& l = game::Themes::Of(e).Get(theme).look;
    auto colour = [](const std::array<float, 3>& c) { return Color(c[0], c[1], c[2]); };
    env.lightDirection = {l.lightDirection[0], l.lightDirection[1], l.lightDirection[2]};
    env.lightColor = colour(l.lightColor);
    env.skyAmbient = colour(l.skyAmbient);
    env.groundAmbient = colour(l.groundAmbient);
    env.sky = colour(l.sky);
    env.fogStart = l.fogStart;
    env.fogEnd = l.fogEnd;
    return env;
}

}  // namespace desktop
