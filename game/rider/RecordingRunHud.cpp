/*
 * Turns each HUD operation into a line of text in one ordered list, and keeps the latest panel
 * states and result values beside it. Build makes the child objects and labels once, whether it is
 * called directly or through Awake. The ad callback leaves the recording path: after a delay it
 * looks up the rider and asks it for the game-over panel.
 */
#include "game/rider/RecordingRunHud.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "game/rider/CharacterController.h"

namespace game {

namespace {

// The handle is taken after the object is created under its parent, which keeps the object; the
// HUD holds only the handle.
engine::Handle<engine::Object> Child(engine::Object& parent, const char* name, bool active) {
    engine::Object* o = parent.CreateChild(name);
    o->SetActive(active);
    return o->handle();
}

template <class T>
engine::Handle<T> LabelChild(engine::Object& parent, const char* name) {
    engine::Object* o = parent.CreateChild(name);
    return o->AddComponent<T>()->template handleAs<T>();
}

}  // namespace

void RecordingRunHud::Build() {
    if (built_) return;
    // Set before the children are made, so a second call, such as Awake after an explicit Build,
    // adds no duplicates.
    built_ = true;
    engine::Object& root = object();
    pauseBtn = Child(root, "pauseBtn", false);
    coinGroup = Child(root, "coinGroup", false);
    distanceGroup = Child(root, "distanceGroup", false);
    feverGaugePanel = Child(root, "feverGaugePanel", false);
    continueAdsText = Child(root, "continueAdsText", false);
    // The two groups must exist by now, because their handles are dereferenced without a check to
    // parent these labels.
    coinLbl = LabelChild<engine::ui::Label>(*coinGroup.get(), "coinLbl");
    distanceLbl = LabelChild<engine::ui::Label>(*distanceGroup.get(), "distanceLbl");
    resultGetCoinLbl = LabelChild<engine::ui::Label>(root, "resultCoinLbl");
    continueBtnSprite = LabelChild<engine::ui::Button>(root, "continueBtn");
    continueBtn_NoAds = "button_recovery_free";
}

void RecordingRunHud::Awake() { Build(); }

bool RecordingRunHud::CallMethod(std::string_view name) {
    // The key must match the text passed to Invoke below; names not in the table go on to the base
    // class.
    static const engine::MethodTable<RecordingRunHud> table{{"OpenResultLater", &RecordingRunHud::OpenResultLater}};
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

int RecordingRunHud::CountOf(std::string_view call) const {
    // Compares whole strings, arguments included: "ContinuePanel_Open" alone does not count
    // "ContinuePanel_Open(true)".
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

void RecordingRunHud::TapToStart_OnOff(bool isOn) {
    tapToStartShown = isOn;
    Record(isOn ? "TapToStart_OnOff(true)" : "TapToStart_OnOff(false)");
}

void RecordingRunHud::Fever_GaugeUp() {
    ++feverGaugeUps;
    Record("Fever_GaugeUp()");
}

void RecordingRunHud::Fever_FeverStart() { Record("Fever_FeverStart()"); }

void RecordingRunHud::NewRecord() { Record("NewRecord()"); }

void RecordingRunHud::ON_GoldBuff() { Record("ON_GoldBuff()"); }

void RecordingRunHud::Collision_WhiteFilter() { Record("Collision_WhiteFilter()"); }

void RecordingRunHud::ContinuePanel_Open(bool isOn) {
    continuePanelShown = isOn;
    Record(isOn ? "ContinuePanel_Open(true)" : "ContinuePanel_Open(false)");
}

void RecordingRunHud::ResultPanel_Open(bool isOn, float distance, int coin) {
    resultPanelShown = isOn;
    resultDistance = distance;
    resultCoin = coin;
    // The distance loses its fraction in the text only: 12.9 with 3 coins is recorded as
    // "ResultPanel_Open(true, 12, 3)", while resultDistance keeps 12.9.
    Record(std::string("ResultPanel_Open(") + (isOn ? "true" : "false") + ", " +
           std::to_string(static_cast<long long>(distance)) + ", " + std::to_string(coin) + ")");
}

void RecordingRunHud::GameRestart_UIInit() {
    resultPanelShown = false;
    continuePanelShown = false;
    Record("GameRestart_UIInit()");
}

void RecordingRunHud::On_Complete_ReStart_Ads() {
    Record("On_Complete_ReStart_Ads()");
    Invoke("OpenResultLater", 1.0);
}

void RecordingRunHud::OpenResultLater() {
    // The rider is looked up when the delay is over, not when it starts, so a rider that has gone
    // by then means nothing is opened.
    if (engine::Object* group = engine().Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) rider->GameOverPanel();
    }
}

}  // namespace game
