/*
 * Keeps an object a set distance behind the rider along z and, once the run is over, moves it
 * forward on its own. FixedUpdate does the following: it adds distanceChar to the rider's z and
 * writes the result through thisPos. The approach sequences only change distanceChar, so they act
 * through FixedUpdate, while GameOverMove writes thisPos itself after isOver has shut the
 * following off. A new round goes through GameStartReadyMoveFunc, which hands control back to
 * FixedUpdate.
 */
#include "game/run_ui/SlideControl.h"

#include "engine/core/Engine.h"
#include "game/data/ChaManager.h"
#include "game/data/Themes.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/shell/AudioPlayer.h"

namespace game {

void SlideControl::Awake() {
    if (engine::Object* group = engine().Find("CharacterGroup")) csCharControl = HudRiderOn(*group);
}

void SlideControl::Start() {
    // The rider can be absent at this point; FixedUpdate then fills charTrans later.
    if (HudRider* rider = Rider()) {
        if (engine::Transform* t = rider->charTrans()) charTrans = t->object().handle();
    }
    thisTrans = &transform();
    distanceChar = kWaitDistance;
}

// Looks the rider up again whenever the reference is empty, so callers must still expect null.
HudRider* SlideControl::Rider() {
    if (!csCharControl) csCharControl = FindHudRider(engine());
    return csCharControl.get();
}

void SlideControl::Place() {
    if (thisTrans == nullptr) thisTrans = &transform();
    thisTrans->SetPosition(thisPos);
}

void SlideControl::FixedUpdate() {
    HudRider* rider = Rider();
    if (rider == nullptr) return;
    // Returning here leaves thisPos.z at its last value, which is also where GameOverMove starts
    // from.
    if (rider->isCollEagle() || isOver) return;
    if (!charTrans) {
        engine::Transform* t = rider->charTrans();
        if (t == nullptr) return;
        charTrans = t->object().handle();
    }
    // Only z follows the rider; x and y of thisPos stay as they are. With the rider at z 100 and
    // distanceChar -35, the slide stands at 65.
    thisPos.z = charTrans->transform().position().z + distanceChar;
    Place();
}

void SlideControl::GameStartReadyMoveFunc() {
    isOver = false;
    // A sweep still running would keep adding to thisPos.z while FixedUpdate sets it again.
    StopSequence("GameOverMove");
    distanceChar = kWaitDistance;
    if (PlayUIManager::Instance().isRestart) GameRestartMoveFunc();
}

void SlideControl::GameRestartMoveFunc() { StartSequence("GameRestartMove", GameRestartMove()); }

void SlideControl::GameStartMoveFunc() {
    // GameOverMove counts on from this zero and does not reset the timer itself.
    tempTimer = 0.0f;
    StartSequence("GameStartMove", GameStartMove());
}

void SlideControl::GameOverMoveFunc() {
    // Set before the sweep starts, so that FixedUpdate no longer pulls the slide back to the
    // rider.
    isOver = true;
    StartSequence("GameOverMove", GameOverMove());
    // The theme's sweep; with no theme the sweep is silent.
    const int theme = ChaManager::Instance().Current_Theme_ID;
    if (Themes::IsTheme(theme)) AudioPlayer::Instance().PlayAudio_EffectSound(Themes::Of(engine()).Get(theme).deathSlideSound);
}

// distanceChar keeps the value the approach had reached, until GameStartReadyMoveFunc resets it.
void SlideControl::PauseOverFunc() { StopSequence("GameStartMove"); }

void SlideControl::GameOverContinue() {}

engine::Sequence SlideControl::GameStartMove() {
    for (;;) {
        // From -35 this takes about 129 physics steps: 129 times 0.07 is 9.03, which ends just
        // past -26.
        distanceChar += kStartStep;
        if (distanceChar > kRunDistance) co_return;
        co_await engine::NextPhysicsStep();
    }
}

engine::Sequence SlideControl::GameRestartMove() {
    for (;;) {
        // From -35 to just past -28 takes about 78 steps of 0.09.
        distanceChar += kRestartStep;
        if (distanceChar > kRestartDistance) co_return;
        co_await engine::NextPhysicsStep();
    }
}

engine::Sequence SlideControl::GameOverMove() {
    for (;;) {
        thisPos.z += kOverStep;
        Place();
        // The timer counts steps, not seconds: from 0 to 40 by 0.1 is about 400 steps, in which
        // the slide covers about 80 units.
        tempTimer += kOverTimerStep;
        if (tempTimer >= kOverTimerEnd) co_return;
        co_await engine::NextPhysicsStep();
    }
}

bool SlideControl::CallMethod(std::string_view name) {
    static const engine::MethodTable<SlideControl> table{
        {"GameStartReadyMoveFunc", &SlideControl::GameStartReadyMoveFunc},
        {"GameRestartMoveFunc", &SlideControl::GameRestartMoveFunc},
        {"GameStartMoveFunc", &SlideControl::GameStartMoveFunc},
        {"GameOverMoveFunc", &SlideControl::GameOverMoveFunc},
        {"PauseOverFunc", &SlideControl::PauseOverFunc},
        {"GameOverContinue", &SlideControl::GameOverContinue},
        {"GameStartMove", &SlideControl::GameStartMove},
        {"GameRestartMove", &SlideControl::GameRestartMove},
        {"GameOverMove", &SlideControl::GameOverMove},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
