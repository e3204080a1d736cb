#pragma once
// A stand-in for the run's HUD: it owns the objects and labels the rider writes into (as children of
// its own object), records every operation the rider calls in order, and answers the ad layer's
// "continue ad watched" by opening the result 1 s later, as the HUD does. Tests read what was
// called; a run without the real HUD (the reference bot before the screens exist, tools) drives its
// panels through the rider's own operations.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/rider/RunHud.h"
#include "game/services/PlayHooks.h"

namespace game {

class RecordingRunHud : public engine::Cloneable<RecordingRunHud, engine::Behaviour>,
                        public RunHud,
                        public PlayHooks {
public:
    static constexpr const char* kObjectName = "RecordingRunHud";

    // Every call, as "Name(args)", in order.
    std::vector<std::string> calls;
    bool tapToStartShown = false;
    bool continuePanelShown = false;
    bool resultPanelShown = false;
    float resultDistance = 0.0f;
    int resultCoin = 0;
    int feverGaugeUps = 0;

    // Makes the objects and labels (children of this object); idempotent.
    void Build();
    void Awake() override;
    bool CallMethod(std::string_view name) override;

    int CountOf(std::string_view call) const;
    bool Called(std::string_view call) const { return CountOf(call) > 0; }

    // ---- RunHud ----
    void TapToStart_OnOff(bool isOn) override;
    void Fever_GaugeUp() override;
    void Fever_FeverStart() override;
    void NewRecord() override;
    void ON_GoldBuff() override;
    void Collision_WhiteFilter() override;
    void ContinuePanel_Open(bool isOn) override;
    void ResultPanel_Open(bool isOn, float distance, int coin) override;
    void GameRestart_UIInit() override;

    // ---- PlayHooks (the ad layer) ----
    void On_Complete_ReStart_Ads() override;

    void OpenResultLater();

private:
    void Record(std::string call) { calls.push_back(std::move(call)); }
    bool built_ = false;
};

}  // namespace game
