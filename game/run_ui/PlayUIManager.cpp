/*
 * Drives the widgets of a run: tap prompt, counters, fever gauges, the pause, continue and result
 * panels, and one full-screen filter for fades and flashes. Awake registers the manager and builds
 * missing widgets; after that the rider and the buttons call plain methods, many of which start
 * named sequences that run over several frames and are stopped by name. Sequences report back
 * through HudRider, for instance when the charge gauge is full or fever time is out. Leaving a run
 * goes through one of two black-filter sequences, which reset lobby and rider behind the filter.
 */
#include "game/run_ui/PlayUIManager.h"

#include "game/net/FBManager.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "game/data/ChaManager.h"
#include "game/data/RunTuning.h"
#include "game/net/NetworkingManager.h"
#include "game/run_ui/UiBuild.h"
#include "game/shell/AudioPlayer.h"
#include "game/shell/GameManager.h"

namespace game {

namespace {

// A button's caption: a localized label over it that lets touches through to the button.
void Caption(engine::Object& button, const char* term, float w, float h, int fontSize) {
    // The text stays empty because the term supplies it; the final 3 puts the label above the 2
    // that each captioned button is built with.
    uibuild::AddLabel(*uibuild::Child(button, "Caption"), "", w, h, fontSize, 3)->term(term);
}

using engine::Object;
using engine::ui::Color;
namespace ub = uibuild;

void SetState(GameState state) { GameManager::Instance().SetState(state); }

// The sprite's object shown or hidden.
void ShowSprite(const engine::Handle<engine::ui::Sprite>& s, bool on) {
    if (s) s->object().SetActive(on);
}

// Rounds to the nearest integer, halves to the even one.
float RoundHalfEven(float v) { return std::nearbyint(v); }

}  // namespace

// Replaces the sprite names RunHud starts with. This has to precede BuildLayout, which hands
// continueBtn_Ads to the accept button.
PlayUIManager::PlayUIManager() {
    continueBtn_NoAds = kContinueBtnNoAds;
    continueBtn_Ads = kContinueBtnAds;
}

PlayUIManager& PlayUIManager::Instance() { return engine::Engine::Current().GetManager<PlayUIManager>(); }

void PlayUIManager::Awake() {
    engine::Engine& e = engine();
    // A second manager (the play scene built again after a restart of the start-up) leaves the
    // first in place.
    if (PlayUIManager* existing = e.TryManager<PlayUIManager>(); existing != nullptr && existing != this) {
        // Returns before registering or building, so the duplicate creates no widgets.
        e.Destroy(&object());
        return;
    }
    e.RegisterManager(this);
    e.DontDestroyOnLoad(&object());
    // One missing handle out of these seven is enough to build the whole layout, which then
    // overwrites all the handles it sets.
    if (!coinGroup || !distanceLbl || !pausePanel || !continuePanel || !resultPanel || !filter || !tapToStart_Obj) {
        BuildLayout();
    }
}

void PlayUIManager::Start() { charCon = FindHudRider(engine()); }

// The cached link is looked up again when it no longer resolves, so a rider built after Start is
// still found. The result can be null, and sequences should ask again after a wait rather than
// keep the raw pointer.
HudRider* PlayUIManager::Rider() {
    if (!charCon) charCon = FindHudRider(engine());
    if (!charCon) engine().log().Warning("PlayUIManager: no rider on CharacterGroup");
    return charCon.get();
}

// An empty handle is skipped, so callers may pass widgets that were never built.
void PlayUIManager::Show(const engine::Handle<Object>& o, bool on) {
    if (o) o->SetActive(on);
}

// ---- texts ----------------------------------------------------------------------------------------

std::string PlayUIManager::DecimalText(float value) {
    char buf[64];
    std::to_chars_result r{};
    // Whole values are printed in fixed form because the shortest form may switch to an exponent:
    // 100000 would come out as 1e+05. The 1e15 limit also keeps the digits well within the buffer.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::fixed, 0);
    } else {
        // The shortest text that reads back as the same float, so 12.5 gives 12.5 with no trailing
        // digits.
        r = std::to_chars(buf, buf + sizeof buf, value);
    }
    if (r.ec != std::errc()) return "0";
    std::string out(buf, r.ptr);
    // Negative zero is a whole value and prints with its sign, which would look odd on a label.
    if (out == "-0") out = "0";
    return out;
}

std::string PlayUIManager::DistanceText(float metres) { return DecimalText(metres) + " m"; }

// ---- the prompt, the record and the gold buff -----------------------------------------------------

void PlayUIManager::TapToStart_OnOff(bool isOn) {
    tapToStartOn_ = isOn;
    // One blink at a time: starting it again restarts it.
    StopSequence("TapToStart_Blink");
    if (isOn) {
        Show(tapToStart_Obj, true);
        StartSequence("TapToStart_Blink", TapToStart_Blink());
    } else {
        // Hidden explicitly, since the stopped blink may have been in its visible half.
        Show(tapToStart_Obj, false);
    }
}

// Runs until it is stopped by name: 0.8 s visible and 0.5 s hidden, a cycle of 1.3 s.
engine::Sequence PlayUIManager::TapToStart_Blink() {
    for (;;) {
        Show(tapToStart_Obj, true);
        co_await engine::WaitForSeconds(0.8);
        Show(tapToStart_Obj, false);
        co_await engine::WaitForSeconds(0.5);
    }
}

// Can be called more than once in a run, as it sets the same colour, badge and flag each time. The
// flag stays set until ResultPanel_Open finds the record only equalled or a reset sequence clears
// it.
void PlayUIManager::NewRecord() {
    if (distanceLbl) distanceLbl->color(distance_NewRecordColor);
    Show(newRecordImg, true);
    isNewRecord = true;
}

void PlayUIManager::ON_GoldBuff() {
    // A buff shown again (the restart, then the run start) restarts its check and its blink
    // rather than running two of each.
    StopSequence("GoldBuff");
    StopSequence("GoldBuffBlink");
    ShowSprite(goldBuffImg, true);
    // The last blink may have left the sign half transparent, so full alpha is restored before it
    // is shown.
    if (goldBuffImg) goldBuffImg->color(Color(1.0f, 1.0f, 1.0f, 1.0f));
    if (NetworkingManager::Instance().User().Double_gold() == 1) return;  // permanent: no check, no blink
    // Cleared before the check starts; left set, it would keep GoldBuff from starting the blink
    // for this buff.
    isGoldBlink = false;
    StartSequence("GoldBuff", GoldBuff());
}

// Polls goldBuffLeftTime once a second and does not count it down itself. The sign can therefore
// outlast the buff by up to about a second.
engine::Sequence PlayUIManager::GoldBuff() {
    for (;;) {
        if (goldBuffLeftTime <= 0.0f) {
            StopSequence("GoldBuffBlink");
            ShowSprite(goldBuffImg, false);
            co_return;
        }
        // GoldBuffBlink raises isGoldBlink itself, so later polls within the last five seconds do
        // not start a second blink.
        if (goldBuffLeftTime <= 5.0f && !isGoldBlink) StartSequence("GoldBuffBlink", GoldBuffBlink());
        co_await engine::WaitForSeconds(1.0);
    }
}

engine::Sequence PlayUIManager::GoldBuffBlink() {
    isGoldBlink = true;
    float alpha = 1.0f;
    // The first fade-out is quicker, about 10 frames at 0.1 each; the later ramps take about 34
    // frames at 0.03. The speed is per frame, so it follows the frame rate.
    float change = -0.1f;
    for (;;) {
        alpha += change;
        if (alpha <= 0.0f) {
            alpha = 0.0f;
            change = 0.03f;
        } else if (alpha >= 1.0f) {
            alpha = 1.0f;
            change = -0.03f;
        }
        if (goldBuffImg) goldBuffImg->color(Color(1.0f, 1.0f, 1.0f, alpha));
        co_await engine::NextFrame();
    }
}

// ---- reset for a new run --------------------------------------------------------------------------

void PlayUIManager::GameRestart_UIInit() {
    if (feverGauge_1) feverGauge_1->fillAmount(0.0f);
    if (feverGauge_2) feverGauge_2->fillAmount(0.0f);
    // Stopped so that a fill still in progress cannot add to the gauge just emptied.
    StopSequence("FeverGaugeIns");
    HudRider* rider = Rider();
    if (rider != nullptr && rider->View().isFeverOn) {
        // Stopping the drain here means it never reaches its own FeverEnd call, so ending fever on
        // the rider's side is left to whoever resets the run.
        StopSequence("FeverGaugeCorou");
        StopSequence("FeverBlink");
        // The border would otherwise keep the alpha its pulse had reached.
        if (fever_BorderEffect) fever_BorderEffect->color(Color::FromBytes(255, 0, 0, 0));
    }
    StopSequence("GoldBuff");
    StopSequence("GoldBuffBlink");
    ShowSprite(goldBuffImg, false);
    Show(coinGroup, false);
    Show(distanceGroup, false);
    Show(feverGaugePanel, false);
    if (distanceLbl) distanceLbl->color(distance_DefaultColor);
    Show(newRecordImg, false);
    // Also restarts the blink, so the prompt begins with its visible half.
    TapToStart_OnOff(true);
}

// ---- pause ----------------------------------------------------------------------------------------

void PlayUIManager::Pause_On() {
    // The button and the panel swap places, so a second press cannot come from the pause button
    // while the panel is open.
    Show(pauseBtn, false);
    Show(pausePanel, true);
    if (HudRider* rider = Rider()) rider->Game_Pause();
}

void PlayUIManager::Pause_Off() {
    Show(pauseBtn, true);
    Show(pausePanel, false);
    if (HudRider* rider = Rider()) rider->Game_Pause_Start();
}

// Makes the same calls as Pause_Off first, so the rider has left its pause before the reset
// sequence starts. That sequence then hides the pause button again.
void PlayUIManager::Pause_GoMain() {
    Show(pauseBtn, true);
    Show(pausePanel, false);
    if (HudRider* rider = Rider()) rider->Game_Pause_Start();
    SetState(GameState::Lobby);
    StartSequence("PauseRestart_BlackFilterCorou", PauseRestart_BlackFilterCorou());
}

// ---- fever ----------------------------------------------------------------------------------------

void PlayUIManager::Fever_GaugeUp() { StartSequence("FeverGaugeIns", FeverGaugeIns()); }

// Two parts follow each other: outside fever the charge gauge rises by about a tenth, then the
// rider's perfect icon shows for 0.8 s. During fever only the icon part runs.
engine::Sequence PlayUIManager::FeverGaugeIns() {
    HudRider* rider = Rider();
    if (rider == nullptr || !rider->View().isFeverOn) {
        const float step = RunTuning::Of(engine()).FEVER_GAUGE_STEP;
        // Starting at 0.001 keeps the counter clear of the limit despite float rounding: a step of
        // 0.01 runs from 0.001 to 0.091, ten additions, and stops at 0.101. The step must be above
        // zero or the loop never ends.
        for (float i = 0.001f; i < 0.1f; i += step) {
            if (feverGauge_1) feverGauge_1->fillAmount(feverGauge_1->fillAmount() + step);
            co_await engine::NextFrame();
        }
        if (feverGauge_1) {
            // Snaps the sum of small additions to a whole tenth, so 0.297 becomes 0.3. Without it
            // the errors would add up over the landings and the tenth one could stop just short of
            // 1.
            const float fill = RoundHalfEven(feverGauge_1->fillAmount() * 10.0f) / 10.0f;
            feverGauge_1->fillAmount(fill);
            if (fill >= 1.0f) {
                if (HudRider* r = Rider()) r->FeverReady();
            }
        }
    }
    // Fetched again because the frames waited above may have outlived the earlier pointer.
    HudRider* r = Rider();
    Object* icon = r != nullptr ? r->View().perfectIcon : nullptr;
    if (icon == nullptr) co_return;
    // The icon may be destroyed during the wait, so it is kept as a handle and checked before it
    // is hidden.
    engine::Handle<Object> iconHandle = icon->handle();
    icon->SetActive(true);
    co_await engine::WaitForSeconds(0.8);
    if (iconHandle) iconHandle->SetActive(false);
}

void PlayUIManager::Fever_FeverStart() {
    if (feverGauge_1) feverGauge_1->fillAmount(0.0f);
    if (feverGauge_2) feverGauge_2->fillAmount(1.0f);
    // Both flags are cleared before the drain starts, so each fever gets its own slow and fast
    // blink.
    isFeverBlink = false;
    isFeverBlinkValueChange = false;
    StartSequence("FeverGaugeCorou", FeverGaugeCorou());
}

// Lowers the time gauge step by step and ends fever when it is empty. Two thresholds on the way
// change the border: it starts pulsing at 0.6 and pulses faster from 0.3.
engine::Sequence PlayUIManager::FeverGaugeCorou() {
    // A copy taken at the start, so a tuning change takes effect with the next fever and not in
    // the middle of one.
    const RunTuning tuning = RunTuning::Of(engine());
    const float time = tuning.FEVER_LENGTH;
    const float decrement = tuning.FEVER_DRAIN;
    for (;;) {
        // With no time gauge the fill stays 0, so fever ends on the first pass instead of running
        // forever.
        float fill = 0.0f;
        if (feverGauge_2) {
            feverGauge_2->fillAmount(feverGauge_2->fillAmount() - decrement);
            fill = feverGauge_2->fillAmount();
        }
        if (fill <= 0.0f) {
            // The pulse is stopped before the border is cleared; otherwise its next frame could
            // colour the border again.
            StopSequence("FeverBlink");
            if (fever_BorderEffect) fever_BorderEffect->color(Color::FromBytes(255, 0, 0, 0));
            if (HudRider* rider = Rider()) rider->FeverEnd();
            co_return;
        }
        // Tested before the 0.6 case because a fill of 0.3 or less satisfies both. It only changes
        // the speed, which the running pulse picks up by itself.
        if (fill <= 0.3f && !isFeverBlinkValueChange) {
            isFeverBlinkValueChange = true;
            feverBlinkValue = 5.0f;
        } else if (fill <= 0.6f && !isFeverBlink) {
            feverBlinkValue = 2.0f;
            StartSequence("FeverBlink", FeverBlink());
        }
        // Each pass waits a 200th of FEVER_LENGTH, so a drain of 0.005 would empty the gauge in
        // about FEVER_LENGTH seconds; a larger drain shortens fever in proportion.
        co_await engine::WaitForSeconds(time * 0.005f);
    }
}

// Pulses the red border's alpha between 0 and 60 out of 255, one step per frame. At a speed of 2 a
// ramp takes 30 frames, at 5 it takes 12.
engine::Sequence PlayUIManager::FeverBlink() {
    isFeverBlink = true;
    float alpha = 0.0f;
    // Starts negative, so the first frame lands on the lower limit, which clamps alpha to 0 and
    // turns the ramp upward.
    float change = -feverBlinkValue;
    if (fever_BorderEffect) fever_BorderEffect->color(Color::FromBytes(255, 0, 0, 0));
    for (;;) {
        alpha += change;
        if (alpha <= 0.0f) {
            alpha = 0.0f;
            // The speed is read only at the two limits, so a change of feverBlinkValue shows from
            // the next turn and not halfway through a ramp.
            change = feverBlinkValue;
        } else if (alpha >= 60.0f) {
            alpha = 60.0f;
            change = -feverBlinkValue;
        }
        if (fever_BorderEffect) fever_BorderEffect->color(Color::FromBytes(255, 0, 0, static_cast<int>(alpha)));
        co_await engine::NextFrame();
    }
}

// ---- continue -------------------------------------------------------------------------------------

void PlayUIManager::ContinuePanel_Open(bool isOn) {
    // Opening sets the game state, but closing does not: the state after the panel depends on the
    // answer, so ContinuePanel_OkBtn sets it for an accepted continue.
    if (isOn) {
        SetState(GameState::ContinuePanel);
        Show(continuePanel, true);
        StartSequence("ContinuePanel_GaugeDown", ContinuePanel_GaugeDown());
    } else {
        Show(continuePanel, false);
        StopSequence("ContinuePanel_GaugeDown");
    }
}

// Runs the bar down and treats the end of the countdown as a refusal. With a step of 0.25 the bar
// shows 1, 0.75, 0.5 and 0.25 over three waits, and the refusal follows at once after the last; an
// empty bar is never drawn.
engine::Sequence PlayUIManager::ContinuePanel_GaugeDown() {
    const RunTuning tuning = RunTuning::Of(engine());
    float fill = 1.0f;
    for (;;) {
        if (continueGauge) continueGauge->fillAmount(fill);
        fill -= tuning.CONTINUE_GAUGE_STEP;
        if (fill <= 0.0f) {
            ContinuePanel_CancelBtn();
            co_return;
        }
        co_await engine::WaitForSeconds(tuning.CONTINUE_GAUGE_WAIT);
    }
}

// The countdown is stopped first, so it cannot refuse a continue that was just accepted. The flag
// and the Run state are in place before the rider is told.
void PlayUIManager::ContinuePanel_OkBtn() {
    StopSequence("ContinuePanel_GaugeDown");
    ContinuePanel_Open(false);
    SetState(GameState::Run);
    isContinueAdsOn = true;
    if (HudRider* rider = Rider()) rider->Continue_ads();
}

// Reached both from the refuse button and from the countdown's end, so whatever is added here
// applies to a timeout too.
void PlayUIManager::ContinuePanel_CancelBtn() {
    StopSequence("ContinuePanel_GaugeDown");
    ContinuePanel_Open(false);
    if (HudRider* rider = Rider()) rider->Continue_Cancel();
}

// Returns at once; the rider's GameOverPanel call follows a second later from the sequence.
void PlayUIManager::On_Complete_ReStart_Ads() { StartSequence("GameOverPanelDelay", GameOverPanelDelay()); }

engine::Sequence PlayUIManager::GameOverPanelDelay() {
    co_await engine::WaitForSeconds(1.0);
    if (HudRider* rider = Rider()) rider->GameOverPanel();
}

// ---- result ---------------------------------------------------------------------------------------

void PlayUIManager::ResultPanel_Open(bool isOn, float distance, int coin) {
    // Closing only hides the panel. The counters, the flags and the game state are left to the
    // reset sequences.
    if (!isOn) {
        Show(resultPanel, false);
        return;
    }
    Result_ValueInit();
    Show(coinGroup, false);
    Show(distanceGroup, false);
    Show(pauseBtn, false);
    Show(feverGaugePanel, false);

    if (isNewRecord) {
        const std::vector<ObscuredInt>& top = NetworkingManager::Instance().User().Theme_Top_Score();
        const int theme = ChaManager::Instance().Current_Theme_ID;
        // A theme id outside the score list counts as a record of 0 instead of reading past its
        // end.
        const float record = theme >= 0 && static_cast<std::size_t>(theme) < top.size()
                                 ? static_cast<float>(static_cast<int>(top[static_cast<std::size_t>(theme)]))
                                 : 0.0f;
        // Equalling the stored record is not beating it: the badge goes and no sound plays. The
        // record is a whole number, so at 500 a run of 500 loses the badge while 500.5 keeps it.
        if (distance == record) {
            Show(newRecordImg, false);
            isNewRecord = false;
        } else {
            AudioPlayer::Instance().PlayAudio_EffectSound(AudioPlayer::EffectSound::NewRecord);
        }
    }

    if (resultScoreLbl) resultScoreLbl->text(DecimalText(distance) + " m");
    if (resultCoinLbl) resultCoinLbl->text("0");
    Show(resultPanel, true);
    // Cleared until a button decides; ResultPanel_RestartBtn sets it again.
    isRestart = false;
    StartSequence("ResultPanel_GetCoin", ResultPanel_GetCoin(coin));
}

void PlayUIManager::Result_ValueInit() {
    if (resultCoinLbl) resultCoinLbl->text("");
    if (resultScoreLbl) resultScoreLbl->text("");
}

// Counts the coin label up from 1 to the total, faster as it goes. With 3 coins it shows 1, waits
// 0.098 s, shows 2, waits 0.096 s and ends on 3.
engine::Sequence PlayUIManager::ResultPanel_GetCoin(int coin) {
    co_await engine::WaitForSeconds(1.0);
    // Set only after the one-second pause, so the panel is already visible for that second under
    // the previous game state.
    SetState(GameState::ResultPanel);
    // Leaves the 0 that ResultPanel_Open wrote; the count below would start by showing 1.
    if (coin == 0) {
        co_await engine::NextFrame();
        co_return;
    }
    int shown = 1;
    float interval = 0.1f - 0.002f;
    for (;;) {
        if (resultCoinLbl) resultCoinLbl->text(std::to_string(shown));
        if (shown >= coin) {
            if (resultCoinLbl) resultCoinLbl->text(std::to_string(coin));
            co_return;
        }
        co_await engine::WaitForSeconds(interval);
        shown += 1;
        // The wait shrinks by 0.002 s per coin and settles near 0.004 s after 47 coins, so it
        // never reaches zero or goes negative.
        if (interval >= 0.005f) interval -= 0.002f;
    }
}

void PlayUIManager::ResultPanel_ShareBtn() { FBManager::Instance().Share_ScreenShot(); }

void PlayUIManager::ResultPanel_RestartBtn() {
    SetState(GameState::Lobby);
    // Must be set before the sequence starts, because the sequence reads it for the fade speed and
    // for what to show afterwards.
    isRestart = true;
    isContinueAdsOn = false;
    StartSequence("Restart_BlackFilterCorou", Restart_BlackFilterCorou());
}

// Runs the same sequence as a restart, with isRestart false: a slower fade, and the lobby canvas
// is not hidden.
void PlayUIManager::ResultPanel_MainBtn() {
    SetState(GameState::Lobby);
    isRestart = false;
    isContinueAdsOn = false;
    StartSequence("Restart_BlackFilterCorou", Restart_BlackFilterCorou());
}

// ---- the filter -----------------------------------------------------------------------------------

void PlayUIManager::SetFilter(const Color& c) {
    // Enables the sprite on every call, so a fade still shows after another sequence has ended
    // with FilterOff. The filter is one shared sprite, and the last colour written wins.
    if (!filter) return;
    filter->SetEnabled(true);
    filter->color(c);
}

void PlayUIManager::FilterOff() {
    if (filter) filter->SetEnabled(false);
}

void PlayUIManager::StopEffectSound() {
    AudioPlayer& audio = AudioPlayer::Instance();
    if (audio.audio_Effect) audio.audio_Effect->Stop();
}

// Carries a finished run over to the next one or to the lobby: it reports the result, fades to
// black, resets everything behind the black, holds for half a second and fades back in. Both
// result buttons start it, and isRestart decides where they differ.
engine::Sequence PlayUIManager::Restart_BlackFilterCorou() {
    engine::Engine& e = engine();
    e.log().Info("재시작");
    Show(resultPanel, false);
    {
        // Coins and metres are read here, ahead of GameReset further down, while the rider still
        // holds the finished run. The block also ends the raw pointer's life before the first
        // wait.
        HudRider* rider = Rider();
        const RunView run = rider != nullptr ? rider->View() : RunView{};
        const int coins = run.getCoinCount;
        const float metres = run.moveDistance;
        NetworkingManager::Instance().Protocol_Game_Clear(std::to_string(coins), DecimalText(metres));
    }

    float alpha = 0.0f;
    const double hold = 0.5;
    SetFilter(Color(0.0f, 0.0f, 0.0f, 0.0f));
    // A restart takes about 10 steps each way, a return to the lobby about 34.
    const float step = isRestart ? 0.1f : 0.03f;
    while (alpha < 1.0f) {
        alpha += step;
        SetFilter(Color(0.0f, 0.0f, 0.0f, alpha));
        co_await engine::WaitForSeconds(0.001);
    }

    alpha = 1.0f;
    // The loop may overshoot, for instance to 1.02 with steps of 0.03, so alpha is set to exactly
    // 1 before the fade back counts down from it.
    SetFilter(Color(0.0f, 0.0f, 0.0f, alpha));
    // From here to the hold there is no wait, so the whole changeover happens behind a fully black
    // screen.
    if (HudLobbyRef lobby = FindHudLobby(e)) lobby->EndGame();
    isNewRecord = false;
    if (HudRider* rider = Rider()) rider->GameReset();
    StopEffectSound();
    // Skips the lobby: its canvas is hidden and the coin counter shows the stored gold. This comes
    // after GameReset because a later GameRestart_UIInit would hide the counter and the buff sign
    // again.
    if (isRestart) {
        if (HudLobbyRef lobby = FindHudLobby(e)) {
            if (Object* canvas = lobby->Lobby_Canvas()) canvas->SetActive(false);
        }
        const User_Info& user = NetworkingManager::Instance().User();
        if (coinLbl) coinLbl->text(std::to_string(user.User_Gold()));
        Show(coinGroup, true);
        if (user.Gold_buffed()) ON_GoldBuff();
    }
    co_await engine::WaitForSeconds(hold);

    for (;;) {
        alpha -= step;
        if (alpha <= 0.0f) {
            FilterOff();
            // Given only once the filter is off, so the go-ahead for a launch does not come while
            // the screen is still dark.
            if (HudRider* rider = Rider()) rider->SetGameStartReady(true);
            co_return;
        }
        SetFilter(Color(0.0f, 0.0f, 0.0f, alpha));
        co_await engine::WaitForSeconds(0.001);
    }
}

// Leaves a paused run for the lobby. Unlike the result path it starts fully black, with no
// fade-out, and sends no Protocol_Game_Clear, so the abandoned run's coins and distance are not
// reported here.
engine::Sequence PlayUIManager::PauseRestart_BlackFilterCorou() {
    engine::Engine& e = engine();
    e.log().Info("일시정지 재시작");
    float alpha = 1.0f;
    const double hold = 0.5;
    SetFilter(Color(0.0f, 0.0f, 0.0f, alpha));
    Show(pauseBtn, false);
    isRestart = false;
    if (HudLobbyRef lobby = FindHudLobby(e)) lobby->EndGame();
    isNewRecord = false;
    HudRider* rider = Rider();
    if (rider != nullptr) rider->GameReset();
    StopEffectSound();
    // Follows GameReset, so the slide is set up on a rider that has already been reset.
    if (HudRider* r = Rider()) r->PauseOverSlideSetting();
    co_await engine::WaitForSeconds(hold);

    for (;;) {
        // Clears in about 34 steps, the pace of a return from the result panel to the lobby.
        alpha -= 0.03f;
        if (alpha <= 0.0f) {
            FilterOff();
            if (HudRider* r = Rider()) r->SetGameStartReady(true);
            co_return;
        }
        SetFilter(Color(0.0f, 0.0f, 0.0f, alpha));
        co_await engine::WaitForSeconds(0.001);
    }
}

void PlayUIManager::Collision_WhiteFilter() {
    StartSequence("Collision_WhiteFilterCorou", Collision_WhiteFilterCorou());
}

// Full white at once, then 0.02 less per step, so it clears in about 50 steps. It shares the
// filter sprite with the black fades.
engine::Sequence PlayUIManager::Collision_WhiteFilterCorou() {
    float alpha = 1.0f;
    SetFilter(Color(1.0f, 1.0f, 1.0f, alpha));
    for (;;) {
        alpha -= 0.02f;
        if (alpha <= 0.0f) {
            FilterOff();
            co_return;
        }
        SetFilter(Color(1.0f, 1.0f, 1.0f, alpha));
        co_await engine::WaitForSeconds(0.001);
    }
}

// ---- the name table -------------------------------------------------------------------------------

bool PlayUIManager::CallMethod(std::string_view name) {
    // Maps names to methods and sequences; names not listed go on to Behaviour. The method names
    // BuildLayout gives its buttons, such as Pause_On, are listed here, so renaming one means
    // changing both places.
    static const engine::MethodTable<PlayUIManager> table{
        {"NewRecord", &PlayUIManager::NewRecord},
        {"ON_GoldBuff", &PlayUIManager::ON_GoldBuff},
        {"GameRestart_UIInit", &PlayUIManager::GameRestart_UIInit},
        {"Pause_On", &PlayUIManager::Pause_On},
        {"Pause_Off", &PlayUIManager::Pause_Off},
        {"Pause_GoMain", &PlayUIManager::Pause_GoMain},
        {"Fever_GaugeUp", &PlayUIManager::Fever_GaugeUp},
        {"Fever_FeverStart", &PlayUIManager::Fever_FeverStart},
        {"ContinuePanel_OkBtn", &PlayUIManager::ContinuePanel_OkBtn},
        {"ContinuePanel_CancelBtn", &PlayUIManager::ContinuePanel_CancelBtn},
        {"On_Complete_ReStart_Ads", &PlayUIManager::On_Complete_ReStart_Ads},
        {"Result_ValueInit", &PlayUIManager::Result_ValueInit},
        {"ResultPanel_ShareBtn", &PlayUIManager::ResultPanel_ShareBtn},
        {"ResultPanel_RestartBtn", &PlayUIManager::ResultPanel_RestartBtn},
        {"ResultPanel_MainBtn", &PlayUIManager::ResultPanel_MainBtn},
        {"Collision_WhiteFilter", &PlayUIManager::Collision_WhiteFilter},
        {"GoldBuff", &PlayUIManager::GoldBuff},
        {"GoldBuffBlink", &PlayUIManager::GoldBuffBlink},
        {"PauseRestart_BlackFilterCorou", &PlayUIManager::PauseRestart_BlackFilterCorou},
        {"FeverGaugeIns", &PlayUIManager::FeverGaugeIns},
        {"FeverGaugeCorou", &PlayUIManager::FeverGaugeCorou},
        {"FeverBlink", &PlayUIManager::FeverBlink},
        {"ContinuePanel_GaugeDown", &PlayUIManager::ContinuePanel_GaugeDown},
        {"Restart_BlackFilterCorou", &PlayUIManager::Restart_BlackFilterCorou},
        {"TapToStart_Blink", &PlayUIManager::TapToStart_Blink},
        {"Collision_WhiteFilterCorou", &PlayUIManager::Collision_WhiteFilterCorou},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

// ---- layout ---------------------------------------------------------------------------------------

void PlayUIManager::BuildLayout() {
    // Creates the widgets under this object first and stores the handles together at the end.
    // Panels are separated by depth: the HUD, then the three panels that share kPanelDepth, then
    // the filter.
    Object& root = object();
    root.SetLayer(engine::ui::kUiLayer);
    const float w = engine::ui::kCanvasWidth;
    const float h = engine::ui::kCanvasHeight;

    // The counters, the icons, the pause button and the fever gauge.
    Object* hud = ub::PanelChild(root, "HUD", kHudDepth);

    Object* border = ub::Child(*hud, "fever_BorderEffect");
    auto* borderSprite = ub::AddSprite(*border, "fever_border", w, h, Color::FromBytes(255, 0, 0, 0), 0);

    Object* coins = ub::Child(*hud, "coinGroup", {-230.0f, 590.0f, 0.0f});
    ub::AddSprite(*ub::Child(*coins, "coinIcon", {-90.0f, 0.0f, 0.0f}), "icon_coin", 56.0f, 56.0f, Color::White(), 1);
    auto* coinLabel = ub::AddLabel(*ub::Child(*coins, "coinLbl", {20.0f, 0.0f, 0.0f}), "0", 180.0f, 56.0f, 40, 2);
    coinLabel->alignment = engine::ui::Alignment::Left;

    Object* distance = ub::Child(*hud, "distanceGroup", {0.0f, 590.0f, 0.0f});
    auto* distanceLabel = ub::AddLabel(*ub::Child(*distance, "distanceLbl"), "0 m", 260.0f, 64.0f, 48, 2);
    distanceLabel->color(distance_DefaultColor);

    Object* record = ub::Child(*hud, "newRecordImg", {0.0f, 520.0f, 0.0f});
    ub::AddSprite(*record, "badge_newrecord", 200.0f, 60.0f, Color::White(), 1);

    Object* gold = ub::Child(*hud, "goldBuffImg", {-300.0f, 510.0f, 0.0f});
    auto* goldSprite = ub::AddSprite(*gold, "icon_goldbuff", 64.0f, 64.0f, Color::White(), 1);

    Object* pause = ub::Child(*hud, "pauseBtn", {300.0f, 590.0f, 0.0f});
    ub::AddButton(*pause, "button_pause", 80.0f, 80.0f, *this, "Pause_On", 1);

    Object* fever = ub::Child(*hud, "feverGaugePanel", {0.0f, -570.0f, 0.0f});
    ub::AddSprite(*fever, "fever_gauge_back", 520.0f, 48.0f, Color::White(), 1);
    // The charge gauge and the time gauge have the same size and place, with the time gauge in
    // front. Both start empty; Fever_FeverStart empties the first and fills the second.
    auto* gauge1 = ub::AddFilled(*ub::Child(*fever, "feverGauge_1"), "fever_gauge_front1", 500.0f, 36.0f, 0.0f, 2);
    auto* gauge2 = ub::AddFilled(*ub::Child(*fever, "feverGauge_2"), "fever_gauge_front2", 500.0f, 36.0f, 0.0f, 3);

    // Shown while a revived rider waits for the tap, after the continue panel has closed.
    Object* adsNote = ub::Child(*hud, "continueAdsText", {0.0f, -320.0f, 0.0f});
    ub::AddLabel(*adsNote, "An ad follows at the end of the run", 520.0f, 50.0f, 26, 2)->term("Hud_Continue_AdsNote");

    Object* prompt = ub::Child(*hud, "tapToStart_Obj", {0.0f, -220.0f, 0.0f});
    ub::AddSprite(*prompt, "tap_to_start", 420.0f, 90.0f, Color::White(), 1);
    ub::AddLabel(*ub::Child(*prompt, "tapToStart_Lbl"), "TAP TO START", 400.0f, 70.0f, 44, 2)->term("Hud_TapToStart");

    // Pause: resume or back to the lobby.
    Object* pauseP = ub::PanelChild(root, "pausePanel", kPanelDepth);
    ub::AddBackdrop(*pauseP, "pause_Dim", 0.6f);
    ub::AddSprite(*ub::Child(*pauseP, "pause_Card", {0.0f, 50.0f, 0.0f}), "panel_dark", 560.0f, 500.0f, Color::White(), 1);
    ub::AddLabel(*ub::Child(*pauseP, "pause_Title", {0.0f, 200.0f, 0.0f}), "PAUSE", 400.0f, 90.0f, 60, 2)
        ->term("Hud_Pause_Title");
    Object* resume = ub::Child(*pauseP, "Pause_OffBtn", {0.0f, 20.0f, 0.0f});
    ub::AddButton(*resume, "button_resume", 300.0f, 100.0f, *this, "Pause_Off", 2);
    Caption(*resume, "Hud_Pause_Resume", 300.0f, 100.0f, 36);
    Object* pauseHome = ub::Child(*pauseP, "Pause_GoMainBtn", {0.0f, -120.0f, 0.0f});
    ub::AddButton(*pauseHome, "button_home", 300.0f, 100.0f, *this, "Pause_GoMain", 2);
    Caption(*pauseHome, "Hud_Pause_Lobby", 300.0f, 100.0f, 36);

    // Continue: a countdown bar, accept or refuse.
    Object* contP = ub::PanelChild(root, "continuePanel", kPanelDepth);
    ub::AddBackdrop(*contP, "continue_Dim", 0.6f);
    ub::AddSprite(*ub::Child(*contP, "continue_Card", {0.0f, 40.0f, 0.0f}), "panel_dark", 600.0f, 640.0f, Color::White(), 1);
    ub::AddLabel(*ub::Child(*contP, "continue_Title", {0.0f, 240.0f, 0.0f}), "CONTINUE?", 500.0f, 90.0f, 56, 2)
        ->term("Hud_Continue_Title");
    ub::AddSprite(*ub::Child(*contP, "continueGauge_Back", {0.0f, 130.0f, 0.0f}), "continue_gauge_back", 460.0f, 40.0f,
                  Color::White(), 1);
    auto* contGauge = ub::AddFilled(*ub::Child(*contP, "continueGauge", {0.0f, 130.0f, 0.0f}), "continue_gauge_front",
                                    440.0f, 28.0f, 1.0f, 2);
    Object* acceptObj = ub::Child(*contP, "ContinuePanel_OkBtn", {0.0f, 0.0f, 0.0f});
    // Built with the ad sprite; continueBtnSprite keeps the button reachable so that its sprite
    // can be changed later.
    auto* accept = ub::AddButton(*acceptObj, continueBtn_Ads, 320.0f, 110.0f, *this, "ContinuePanel_OkBtn", 2);
    Caption(*acceptObj, "Hud_Continue_Accept", 320.0f, 110.0f, 38);
    Object* refuse = ub::Child(*contP, "ContinuePanel_CancelBtn", {0.0f, -180.0f, 0.0f});
    ub::AddButton(*refuse, "button_close", 240.0f, 90.0f, *this, "ContinuePanel_CancelBtn", 2);
    Caption(*refuse, "Hud_Continue_Refuse", 240.0f, 90.0f, 32);

    // Result: distance, coins, share, restart, lobby.
    Object* resP = ub::PanelChild(root, "resultPanel", kPanelDepth);
    ub::AddBackdrop(*resP, "result_Dim", 0.7f);
    ub::AddSprite(*ub::Child(*resP, "result_Card", {0.0f, 80.0f, 0.0f}), "panel_dark", 620.0f, 600.0f, Color::White(), 1);
    ub::AddLabel(*ub::Child(*resP, "result_Title", {0.0f, 300.0f, 0.0f}), "RESULT", 400.0f, 90.0f, 60, 2)
        ->term("Hud_Result_Title");
    ub::AddSprite(*ub::Child(*resP, "result_DistanceIcon", {-200.0f, 160.0f, 0.0f}), "icon_distance", 64.0f, 64.0f,
                  Color::White(), 1);
    auto* scoreLabel = ub::AddLabel(*ub::Child(*resP, "resultScoreLbl", {40.0f, 160.0f, 0.0f}), "", 360.0f, 80.0f, 56, 2);
    ub::AddSprite(*ub::Child(*resP, "result_CoinIcon", {-200.0f, 50.0f, 0.0f}), "icon_coin", 64.0f, 64.0f,
                  Color::White(), 1);
    auto* coinResult = ub::AddLabel(*ub::Child(*resP, "resultCoinLbl", {40.0f, 50.0f, 0.0f}), "", 360.0f, 80.0f, 56, 2);
    // The name serves both as the object's name and as the method the button calls, so it must
    // match an entry in CallMethod.
    struct ResultButton {
        const char* name;
        float x;
        const char* sprite;
        const char* term;
    };
    for (const ResultButton& b : {ResultButton{"ResultPanel_ShareBtn", -200.0f, "button_share", "Hud_Result_Share"},
                                  ResultButton{"ResultPanel_RestartBtn", 0.0f, "button_restart", "Hud_Result_Restart"},
                                  ResultButton{"ResultPanel_MainBtn", 200.0f, "button_home", "Hud_Result_Lobby"}}) {
        Object* button = ub::Child(*resP, b.name, {b.x, -120.0f, 0.0f});
        ub::AddButton(*button, b.sprite, 160.0f, 100.0f, *this, b.name, 2);
        Caption(*button, b.term, 160.0f, 100.0f, 30);
    }

    // The full-screen filter, drawn over every screen of the run; off until used.
    Object* filt = ub::PanelChild(root, "filter", kFilterDepth);
    auto* filterSprite = ub::AddSprite(*filt, "white", w, h, Color(0.0f, 0.0f, 0.0f, 0.0f), 0);
    // Disabled as well as transparent; SetFilter enables it when a fade or flash begins.
    filterSprite->SetEnabled(false);

    coinGroup = coins->handle();
    coinLbl = coinLabel->handleAs<engine::ui::Label>();
    distanceGroup = distance->handle();
    distanceLbl = distanceLabel->handleAs<engine::ui::Label>();
    goldBuffImg = goldSprite->handleAs<engine::ui::Sprite>();
    newRecordImg = record->handle();
    pauseBtn = pause->handle();
    pausePanel = pauseP->handle();
    continuePanel = contP->handle();
    continueGauge = contGauge->handleAs<engine::ui::Sprite>();
    continueAdsText = adsNote->handle();
    continueBtnSprite = accept->handleAs<engine::ui::Button>();
    resultPanel = resP->handle();
    resultScoreLbl = scoreLabel->handleAs<engine::ui::Label>();
    resultCoinLbl = coinResult->handleAs<engine::ui::Label>();
    // Both handles point to the same label, so clearing one clears the coin count that the result
    // panel shows.
    resultGetCoinLbl = resultCoinLbl;
    tapToStart_Obj = prompt->handle();
    filter = filterSprite->handleAs<engine::ui::Sprite>();
    feverGaugePanel = fever->handle();
    feverGauge_1 = gauge1->handleAs<engine::ui::Sprite>();
    feverGauge_2 = gauge2->handleAs<engine::ui::Sprite>();
    fever_BorderEffect = borderSprite->handleAs<engine::ui::Sprite>();

    // Everything but the counters' frame starts hidden; the rider shows what a run needs.
    for (Object* o : {coins, distance, record, gold, pause, fever, prompt, pauseP, contP, resP}) o->SetActive(false);
    adsNote->SetActive(false);
}

}  // namespace game
