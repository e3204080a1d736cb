#pragma once
// The run's screens in the play scene, and their part of the headless dump.
#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
class Object;
class Scene;
}  // namespace engine

namespace game {

// scPlay: the HUD with the pause, continue and result panels and the filter ("PlayUIManger"), and
// the tutorial pages ("TutorialManager"); both managers survive scene changes. Built after the world
// and the rider, it also puts the death slide on each theme's slide object ("Land"/"Map_Slide_<t>")
// and the record check on the rider's record probe ("NewRecordCheckColl"), when they are there.
void BuildPlayHud(engine::Scene& scene);

// Puts a SlideControl on a theme's slide object (once); fits the world builder's slide hook.
void AttachSlideControl(engine::Object& slide, int theme);

// The dump section "hud": the counters' and the result panel's texts, and the names of the HUD's
// parts and panels on show, in a fixed order:
//   {"distanceLbl": "12 m", "coinLbl": "120", "resultScoreLbl": "", "resultCoinLbl": "",
//    "shown": ["tapToStart_Obj", "coinGroup", ...]}
// The prompt counts as shown while it is on, whatever the phase of its blink.
nlohmann::json DumpHud(engine::Engine& engine);

}  // namespace game
