/*
 * Puts the run's screens into a play scene and reports what they show as JSON. Building creates
 * the HUD and tutorial managers with their widgets, then adds behaviour to slides and a probe
 * object that must already be in the scene; those it does not find are skipped. The dump looks up
 * the same two managers, copies the HUD's label texts and lists the parts that are visible.
 */
#include "game/run_ui/RunUiScene.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/rider/RiderScene.h"
#include "game/run_ui/NewRecordCheck.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/run_ui/SlideControl.h"
#include "game/run_ui/TutoManager.h"

namespace game {

namespace {

template <class T>
T* FindManager(engine::Engine& e) {
    if (T* m = e.TryManager<T>()) return m;
    return e.FindObjectOfType<T>();
}

bool Live(const engine::Handle<engine::Object>& o) { return o && o->activeInHierarchy(); }

std::string TextOf(const engine::Handle<engine::ui::Label>& l) { return l ? l->text() : std::string(); }

// Depth-first search that tests the root itself before its children, so the first match in tree
// order is returned, or null.
engine::Object* FindDescendant(engine::Object& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (const auto& child : root.children()) {
        if (engine::Object* found = FindDescendant(*child, name)) return found;
    }
    return nullptr;
}

}  // namespace

// A slide that already has the component keeps it, so a repeated call adds no second one. The
// theme number has no effect.
void AttachSlideControl(engine::Object& slide, int /*theme*/) {
    if (slide.GetComponent<SlideControl>() == nullptr) slide.AddComponent<SlideControl>();
}

void BuildPlayHud(engine::Scene& scene) {
    auto* hud = scene.CreateObject(PlayUIManager::kObjectName)->AddComponent<PlayUIManager>();
    hud->BuildLayout();
    auto* tuto = scene.CreateObject(TutoManager::kObjectName)->AddComponent<TutoManager>();
    tuto->BuildLayout();

    if (engine::Object* land = scene.FindRoot("Land")) {
        for (int theme = 1; theme <= 4; ++theme) {
            if (engine::Transform* slide = land->transform().Find("Map_Slide_" + std::to_string(theme))) {
                AttachSlideControl(slide->object(), theme);
            }
        }
    }
    // The search ends at the first root that holds a probe, so at most one object gets the check
    // even if several share the name.
    for (const auto& root : scene.roots()) {
        if (engine::Object* probe = FindDescendant(*root, kNewRecordProbeName)) {
            if (probe->GetComponent<NewRecordCheck>() == nullptr) probe->AddComponent<NewRecordCheck>();
            break;
        }
    }
}

nlohmann::json DumpHud(engine::Engine& e) {
    // The text keys start out empty so that they are present even when no HUD exists.
    nlohmann::json j = {{"distanceLbl", ""}, {"coinLbl", ""}, {"resultScoreLbl", ""}, {"resultCoinLbl", ""}};
    nlohmann::json shown = nlohmann::json::array();
    if (PlayUIManager* hud = FindManager<PlayUIManager>(e)) {
        j["distanceLbl"] = TextOf(hud->distanceLbl);
        j["coinLbl"] = TextOf(hud->coinLbl);
        j["resultScoreLbl"] = TextOf(hud->resultScoreLbl);
        j["resultCoinLbl"] = TextOf(hud->resultCoinLbl);
        // Taken from the on/off flag rather than the widget's state, because the prompt blinks
        // while it is on.
        if (hud->tapToStartOn()) shown.push_back("tapToStart_Obj");
        // A part counts as shown only if its parents are active too. The filter is tested through
        // its sprite component, since that is what gets switched off when it is not in use.
        const std::pair<const char*, bool> parts[] = {
            {"coinGroup", Live(hud->coinGroup)},
            {"distanceGroup", Live(hud->distanceGroup)},
            {"pauseBtn", Live(hud->pauseBtn)},
            {"feverGaugePanel", Live(hud->feverGaugePanel)},
            {"goldBuffImg", hud->goldBuffImg && hud->goldBuffImg->object().activeInHierarchy()},
            {"newRecordImg", Live(hud->newRecordImg)},
            {"pausePanel", Live(hud->pausePanel)},
            {"continuePanel", Live(hud->continuePanel)},
            {"continueAdsText", Live(hud->continueAdsText)},
            {"resultPanel", Live(hud->resultPanel)},
            {"filter", hud->filter && hud->filter->isActiveAndEnabled()},
        };
        for (const auto& [name, on] : parts) {
            if (on) shown.push_back(name);
        }
    }
    if (TutoManager* tuto = FindManager<TutoManager>(e)) {
        if (Live(tuto->tutoPanel)) {
            shown.push_back("tutoPanel");
            // Pages are listed under their own object names, and only while the tutorial panel is
            // visible.
            for (int page = 0; page < TutoManager::kPageCount; ++page) {
                engine::Handle<engine::Object> p = tuto->PagePanel(page);
                if (Live(p)) shown.push_back(p->name());
            }
        }
    }
    j["shown"] = std::move(shown);
    return j;
}

}  // namespace game
