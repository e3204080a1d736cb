#pragma once
// The in-run heads-up display and the screens that frame a run: the blinking tap-to-start
// prompt, the coin and distance counters, the fever gauges and the red border that pulses while
// fever runs low, the gold-buff icon, the pause, continue and result panels, and one full-screen
// filter used for the white flash of a crash and the black fade that hides a reset.
//
// The rider controller decides the run (distance, coins, fever, death) and calls the operations
// here; this manager owns every visible reaction, its timing, and the end of a run: continue,
// result, the report to the server, the reset. It is one manager for the game's whole life, on an
// object named "PlayUIManger" that survives scene changes; the play scene builds its widgets
// (BuildLayout) and a manager made on first use builds the same ones under its own object.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/ui/Color.h"
#include "game/rider/RunHud.h"
#include "game/run_ui/RunUiLinks.h"
#include "game/services/PlayHooks.h"
#include "game/shell/ShellHooks.h"

namespace engine::ui {
class Button;
class Label;
class Sprite;
}  // namespace engine::ui

namespace game {

// The fields the rider writes directly (the four run groups, the counters' labels, the note that an
// ad follows, the continue button and its sprite names, isContinueAdsOn) are RunHud's.
class PlayUIManager : public engine::Cloneable<PlayUIManager, engine::Behaviour>,
                      public RunHud,
                      public PlayShellHooks,
                      public PlayHooks {
public:
    static constexpr const char* kObjectName = "PlayUIManger";

    // Draw order of the HUD's layers (panel depths); the tutorial sits above the run's panels and
    // the filter above everything of the run.
    static constexpr int kHudDepth = 100;
    static constexpr int kPanelDepth = 200;
    static constexpr int kTutorialDepth = 300;
    static constexpr int kFilterDepth = 400;

    // Sprite names of the continue panel's accept button.
    static constexpr const char* kContinueBtnNoAds = "button_recovery_free";
    static constexpr const char* kContinueBtnAds = "button_recovery";

    engine::Handle<engine::ui::Sprite> goldBuffImg;
    engine::ui::Color distance_DefaultColor = engine::ui::Color::FromBytes(255, 255, 255, 255);
    engine::ui::Color distance_NewRecordColor = engine::ui::Color::FromBytes(255, 200, 0, 255);
    engine::Handle<engine::Object> newRecordImg;
    // Seconds left of the gold buff; the lobby's buff check writes it once a second, 0 when over.
    float goldBuffLeftTime = 0.0f;
    bool isGoldBlink = false;
    engine::Handle<engine::Object> pausePanel;
    engine::Handle<engine::Object> continuePanel;
    engine::Handle<engine::ui::Sprite> continueGauge;
    engine::Handle<engine::Object> resultPanel;
    engine::Handle<engine::ui::Label> resultScoreLbl;
    engine::Handle<engine::ui::Label> resultCoinLbl;
    // The last run was left through the result panel's restart button (true) or its lobby button.
    bool isRestart = false;
    engine::Handle<engine::Object> tapToStart_Obj;
    // Full-screen colour filter; its drawing (the sprite component) is off when not in use.
    engine::Handle<engine::ui::Sprite> filter;
    engine::Handle<engine::ui::Sprite> feverGauge_1;  // fever charge, by tenths
    engine::Handle<engine::ui::Sprite> feverGauge_2;  // fever time, drains during fever
    engine::Handle<engine::ui::Sprite> fever_BorderEffect;
    bool isFeverBlink = false;
    bool isFeverBlinkValueChange = false;
    // Alpha change per frame of the border pulse, in 0..255 units.
    float feverBlinkValue = 2.0f;
    bool isNewRecord = false;
    HudRiderRef charCon;
    // The result panel's coin label is also RunHud's resultGetCoinLbl.

    // The single instance; created on an object named "PlayUIManger" when there is none.
    static PlayUIManager& Instance();

    PlayUIManager();
    PlayUIManager(const PlayUIManager&) = default;

    void TapToStart_OnOff(bool isOn) override;
    void NewRecord() override;
    void ON_GoldBuff() override;
    void GameRestart_UIInit() override;
    void Pause_On() override;
    void Pause_Off() override;
    void Pause_GoMain();
    void Fever_GaugeUp() override;
    void Fever_FeverStart() override;
    void ContinuePanel_Open(bool isOn) override;
    void ContinuePanel_OkBtn();
    void ContinuePanel_CancelBtn() override;
    void On_Complete_ReStart_Ads() override;
    void ResultPanel_Open(bool isOn, float distance, int coin) override;
    void Result_ValueInit();
    void ResultPanel_ShareBtn();
    void ResultPanel_RestartBtn();
    void ResultPanel_MainBtn() override;
    void Collision_WhiteFilter() override;

    // ---- the timed sequences, started and stopped by these names ----
    engine::Sequence GoldBuff();
    engine::Sequence GoldBuffBlink();
    engine::Sequence PauseRestart_BlackFilterCorou();
    engine::Sequence FeverGaugeIns();
    engine::Sequence FeverGaugeCorou();
    engine::Sequence FeverBlink();
    engine::Sequence ContinuePanel_GaugeDown();
    engine::Sequence ResultPanel_GetCoin(int coin);
    engine::Sequence Restart_BlackFilterCorou();
    engine::Sequence TapToStart_Blink();
    engine::Sequence Collision_WhiteFilterCorou();

    // ---- texts ----
    // A distance in whole metres as the counter shows it: "2 m".
    static std::string DistanceText(float metres);
    // A number in its default decimal text: whole numbers without decimals ("120"), others in
    // their shortest form ("12.5").
    static std::string DecimalText(float value);

    // Whether the tap-to-start prompt is on (it blinks while on).
    bool tapToStartOn() const { return tapToStartOn_; }

    // Builds the HUD's widgets and panels under this manager's object and fills the fields. The
    // play scene calls it; so does a manager that starts without them.
    void BuildLayout();

    void Awake() override;
    void Start() override;
    bool CallMethod(std::string_view name) override;

private:
    engine::Sequence GameOverPanelDelay();
    // The rider, looked up again when the reference has gone empty (a reloaded play scene).
    HudRider* Rider();
    void SetFilter(const engine::ui::Color& c);
    void FilterOff();
    void StopEffectSound();
    void Show(const engine::Handle<engine::Object>& o, bool on);

    bool tapToStartOn_ = false;
};

}  // namespace game
