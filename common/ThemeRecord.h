#pragma once
// The one record per theme besides its world (pieces, patterns, start line and slide, which the
// world reads from the same file): the name shown, the music, the eagle's landing count, the
// theme's eat and death-slide sounds, and the scene's light and fog. It lives in the theme file
// (content/world/Theme_<n>.xml) as the root's id and name and two children:
//   <Run music="Theme_1" birdSpawnNeedCount="8" eatSound="Lion_1T_eat" deathSlideSound="DeathSlide_1T"/>
//   <Look lightDirection="x y z" lightColor="r g b" skyAmbient="r g b" groundAmbient="r g b"
//         sky="r g b" fogStart="35" fogEnd="130"/>   (colours as three numbers 0..1)
// The content build checks it with the rest of the file; the game reads it from the package.
#include <array>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace common {

struct ThemeLook {
    std::array<float, 3> lightDirection{0.0f, -1.0f, 0.0f};
    std::array<float, 3> lightColor{1.0f, 1.0f, 1.0f};
    std::array<float, 3> skyAmbient{0.5f, 0.5f, 0.5f};
    std::array<float, 3> groundAmbient{0.3f, 0.3f, 0.3f};
    std::array<float, 3> sky{0.6f, 0.8f, 0.95f};  // the background and the colour of the fog
    float fogStart = 40.0f;
    float fogEnd = 140.0f;
};

struct ThemeRecord {
    int id = 0;
    std::string name;             // the name shown and reported ("Savanna")
    std::string music;            // the music clip ("Theme_1")
    int birdSpawnNeedCount = 0;   // landings between two eagles
    std::string eatSound;         // effect sound when a predator eats the rider
    std::string deathSlideSound;  // effect sound of the death slide's sweep
    ThemeLook look;
};

// A problem in a record, at an element of the file.
struct ThemeRecordProblem {
    pugi::xml_node node;
    std::string message;
};

// Reads the record from a theme file's root element <Theme>. Problems (a missing or malformed
// attribute, a missing <Run> or <Look>) are appended; the record holds what could be read.
ThemeRecord ReadThemeRecord(const pugi::xml_node& theme, std::vector<ThemeRecordProblem>& problems);

}  // namespace common
