#pragma once
// What the rider controller asks of the run's heads-up display (the HUD manager, PlayUIManager) and
// of the tutorial (TutoManager). Both are built by the run screens; they derive from these next to
// engine::Behaviour, and the rider finds them among the active objects, so the rider does not
// include them:
//   class PlayUIManager : public engine::Cloneable<PlayUIManager, engine::Behaviour>, public game::RunHud
//
// The fields below are the HUD's own fields (the HUD fills them when it builds its widgets); the
// rider writes into them directly: the visibility of the four run groups and of the note that an
// ad follows, the coin and distance labels, and the accept button's normal sprite. With no HUD up
// (a scene without screens) the rider skips these writes.
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"

namespace game {

class RunHud {
public:
    virtual ~RunHud() = default;

    // ---- objects and labels the rider writes ----
    engine::Handle<engine::Object> pauseBtn;         // shown from run start to death
    engine::Handle<engine::Object> coinGroup;        // container of the coin counter
    engine::Handle<engine::Object> distanceGroup;    // container of the distance counter
    engine::Handle<engine::Object> feverGaugePanel;  // the fever gauges
    engine::Handle<engine::Object> continueAdsText;  // "an ad follows", while the revived rider waits
    engine::Handle<engine::ui::Label> coinLbl;       // gold at run start + coins of the run
    engine::Handle<engine::ui::Label> distanceLbl;   // "<metres> m", every physics step
    engine::Handle<engine::ui::Label> resultGetCoinLbl;  // the result panel's coin label (cleared at set-up)
    engine::Handle<engine::ui::Button> continueBtnSprite;  // the continue panel's accept button
    std::string continueBtn_NoAds;                   // its sprite when no ad is owed
    std::string continueBtn_Ads = "button_recovery"; // its sprite when the continue costs an ad
    // A continue was granted in this run (set by the continue panel's accept button, cleared when
    // the result panel is left): the next death goes straight to the end of the run.
    bool isContinueAdsOn = false;

    // ---- operations the rider calls ----
    // Shows (and blinks) or hides the tap-to-start prompt. Scene start, run start, continue.
    virtual void TapToStart_OnOff(bool isOn) = 0;
    // One perfect landing: the fever gauge fills by a tenth (and calls FeverReady when full).
    virtual void Fever_GaugeUp() = 0;
    // Fever begins: the charge gauge empties, the time gauge fills and starts draining (and calls
    // FeverEnd when empty).
    virtual void Fever_FeverStart() = 0;
    // The theme has no best distance to beat: the run is a new record from the start.
    virtual void NewRecord() = 0;
    // Shows the gold-buff sign.
    virtual void ON_GoldBuff() = 0;
    // The white flash of a crash or an eagle strike.
    virtual void Collision_WhiteFilter() = 0;
    // Opens (true) or closes the continue panel with its countdown.
    virtual void ContinuePanel_Open(bool isOn) = 0;
    // Opens (true) or hides the result panel with the run's distance and coins.
    virtual void ResultPanel_Open(bool isOn, float distance, int coin) = 0;
    // Resets the HUD for the next run (gauges, signs, counters hidden, prompt on).
    virtual void GameRestart_UIInit() = 0;

    // The HUD on show, or null.
    static RunHud* Find(engine::Engine& e) { return e.FindObjectOfType<RunHud>(); }

protected:
    RunHud() = default;
    RunHud(const RunHud&) = default;
    RunHud& operator=(const RunHud&) = default;
};

// The tutorial popups. `isLobby` tells the tutorial whether it was opened from the lobby's button
// (true) or by the run (false); CallTutorial opens page `num` (0 drag, 3 lion, 4 eagle, 5 wind).
class RunTutorial {
public:
    virtual ~RunTutorial() = default;

    bool isLobby = false;
    virtual void CallTutorial(int num) = 0;

    static RunTutorial* Find(engine::Engine& e) { return e.FindObjectOfType<RunTutorial>(); }

protected:
    RunTutorial() = default;
    RunTutorial(const RunTutorial&) = default;
    RunTutorial& operator=(const RunTutorial&) = default;
};

}  // namespace game
