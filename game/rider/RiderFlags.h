#pragma once
// The rider controller's flags, grouped in one struct: the state of the run, of the jump, of fever
// and the hazards, of the tutorials and of the continue. CharacterController derives from it, so
// the flags keep the names the rest of the game reads them by (`rider->isRun`); a reset or a test
// can see them all in one place.
#include "game/data/Obscured.h"

namespace game {

struct RiderFlags {
    // ---- the run ----
    ObscuredBool isGameStartReady;
    bool isGameStart = false;  // the animals of the start line are ready; animals move only then
    bool isRun = false;        // a run is in progress
    ObscuredBool isPause;
    bool isOver = false;  // dead, the death sequence is running
    bool isGameOver = false;   // the run has ended for good
    ObscuredBool isInit;
    // ---- the jump ----
    ObscuredBool isJump;
    ObscuredBool isJumpNpc;
    ObscuredBool isMaxHeight;
    ObscuredBool isGlide;
    ObscuredBool isUseGlide;
    ObscuredBool isSlow;
    ObscuredBool isUseSlowMotion{false};
    ObscuredBool isUseDoubleJump;
    ObscuredBool isUsingDouble;
    ObscuredBool isCollNPC;
    ObscuredBool isMoveToNPC;
    ObscuredBool isMoveToEnable;
    ObscuredBool isNPCMoveStop;
    // ---- fever and invincibility ----
    ObscuredBool isFeverReady;
    bool isFeverOn = false;  // fever is running
    ObscuredBool isFeverEnd;
    bool isInvin = false;      // invincible
    // ---- hazards ----
    bool isCollEagle = false;  // an eagle carries the rider off; the animals measure from deathPos
    ObscuredBool isWindEffect;
    bool isSpawnBirdLand = false;  // no marked piece or pattern on the strip: an eagle may come
    // ---- tutorials ----
    ObscuredBool isOnTutorial;
    ObscuredBool isCallDragTuto;
    bool isCallLionTuto = false;   // the lion tutorial has been shown in this run
    bool isCallEagleTuto = false;  // the eagle tutorial has been shown in this run
    ObscuredBool isCallWindEffectTuto;
    // ---- continue ----
    ObscuredBool isContinueReady;
    ObscuredBool isUseContinue;
};

}  // namespace game
