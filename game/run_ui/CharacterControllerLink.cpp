/*
 * Forwards the run screens' calls to the CharacterController through a handle. On attaches the
 * link at first use and points it at the controller. Once that handle is empty the calls do
 * nothing and View answers with a default RunView, so the screens need no check of their own
 * before calling.
 */
#include "game/run_ui/CharacterControllerLink.h"

#include "game/rider/CharacterController.h"

namespace game {

CharacterControllerLink& CharacterControllerLink::On(CharacterController& controller) {
    engine::Object& o = controller.object();
    CharacterControllerLink* link = o.GetComponent<CharacterControllerLink>();
    if (link == nullptr) link = o.AddComponent<CharacterControllerLink>();
    // Set at every lookup, not only when the link is added, so an existing link follows the
    // controller passed in.
    link->rider = controller.handleAs<CharacterController>();
    return *link;
}

// The default view has null perfectIcon and charTrans, so readers must check both pointers before
// use.
RunView CharacterControllerLink::View() const { return rider ? rider->View() : RunView{}; }

void CharacterControllerLink::isGameStartReady(bool ready) {
    if (rider) rider->isGameStartReady = ready;
}
void CharacterControllerLink::isOnTutorial(bool on) {
    if (rider) rider->isOnTutorial = on;
}
void CharacterControllerLink::FeverReady() {
    if (rider) rider->FeverReady();
}
void CharacterControllerLink::FeverEnd() {
    if (rider) rider->FeverEnd();
}
void CharacterControllerLink::GameReset() {
    if (rider) rider->GameReset();
}
void CharacterControllerLink::Game_Pause() {
    if (rider) rider->Game_Pause();
}
void CharacterControllerLink::Game_Pause_Start() {
    if (rider) rider->Game_Pause_Start();
}
void CharacterControllerLink::Continue_ads() {
    if (rider) rider->Continue_ads();
}
void CharacterControllerLink::Continue_Cancel() {
    if (rider) rider->Continue_Cancel();
}
void CharacterControllerLink::GameOverPanel() {
    if (rider) rider->GameOverPanel();
}
void CharacterControllerLink::PauseOverSlideSetting() {
    if (rider) rider->PauseOverSlideSetting();
}
void CharacterControllerLink::Tuto_DragTerrainFeverClose() {
    if (rider) rider->Tuto_DragTerrainFeverClose();
}

}  // namespace game
