/*
 * Turns touch events into the rider's movement and drags the camera target, spawn point and side
 * wall along with the character. OnPress runs down a chain of rider states to decide what a tap
 * means, OnDrag shifts and turns the character at once, and FixedUpdate advances it along z before
 * applying wind and shake. OnDrag and FixedUpdate share Touch_D_x: a value unchanged since the
 * last step tells FixedUpdate that steering has stopped. Start has to run before Game_Start, which
 * scales the base speed that Start reads from the config.
 */
#include "game/rider/CharacterMove.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/ui/TouchArea.h"
#include "game/data/Config.h"
#include "game/rider/CharacterController.h"
#include "game/rider/RiderLobby.h"
#include "game/shell/AudioPlayer.h"

namespace game {

namespace {

engine::Handle<engine::Object> FindObject(engine::Engine& e, std::string_view name) {
    engine::Object* o = e.Find(name);
    return o != nullptr ? o->handle() : engine::Handle<engine::Object>();
}

// Resolves the handle on each call, so the result is null whenever the object can't be reached;
// callers test it before use and don't store it.
engine::Transform* TransformOf(const engine::Handle<engine::Object>& h) {
    engine::Object* o = h.get();
    return o != nullptr ? &o->transform() : nullptr;
}

}  // namespace

engine::Transform* CharacterMove::moveCharTrans() const { return TransformOf(moveChar); }
engine::Transform* CharacterMove::moveCamTargetTrans() const { return TransformOf(moveCameraTarget); }
engine::Transform* CharacterMove::spawnPointTrans() const { return TransformOf(spawnPoint); }
engine::Transform* CharacterMove::charLocTrans() const { return TransformOf(charLoc); }

CharacterController* CharacterMove::Rider() const { return csCharCon.get(); }

// Fills only handles that are still empty, so it can run from both Awake and Start: what Awake
// could not find gets a second try, and a handle already set is kept.
void CharacterMove::FindParts() {
    engine::Engine& e = engine();
    if (!thisBoxCollider) {
        if (auto* area = GetComponent<engine::ui::TouchArea>()) thisBoxCollider = area->handleAs<engine::ui::TouchArea>();
    }
    if (!csCharCon) {
        if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
            if (auto* rider = group->GetComponent<CharacterController>()) {
                csCharCon = rider->handleAs<CharacterController>();
            }
        }
    }
    // Has to follow the csCharCon lookup, because the character's handle is copied from the rider.
    if (!moveChar) {
        if (CharacterController* rider = Rider()) moveChar = rider->character;
    }
    if (!moveCameraTarget) moveCameraTarget = FindObject(e, "CameraTarget");
    if (!spawnPoint) spawnPoint = FindObject(e, "SpawnPoint");
    if (!charLoc) charLoc = FindObject(e, "Character_Loc");
}

void CharacterMove::Awake() { FindParts(); }

void CharacterMove::Start() {
    FindParts();
    SetTouchArea(startCollSize, startCollPos);
    Config& config = Config::ins();
    b_xAxisMoveSpeed = config.PLAYER_MOVING_X_AXIS_SPEED.get();
    xAxisMoveSpeed = config.PLAYER_MOVING_X_AXIS_SPEED.get();
    if (engine::Object* guide = charLoc.get()) guide->SetActive(static_cast<bool>(config.USE_PLAYER_POSITION_GUIDE));
}

bool CharacterMove::CallMethod(std::string_view name) {
    static const engine::MethodTable<CharacterMove> table{
        {"Game_Start", &CharacterMove::Game_Start},
        {"GameReset", &CharacterMove::GameReset},
        {"Gameover_Camera", &CharacterMove::Gameover_Camera},
        {"Game_continue_Camera", &CharacterMove::Game_continue_Camera},
        {"WindEffect", &CharacterMove::WindEffect},
        {"WindEffectOff", &CharacterMove::WindEffectOff},
    };
    // A name the table doesn't handle falls through to the base class.
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

void CharacterMove::SetTouchArea(const glm::vec3& size, const glm::vec3& centre) {
    if (engine::ui::TouchArea* area = thisBoxCollider.get()) {
        area->size = size;
        area->center = centre;
    }
}

// ---------------------------------------------------------------------------------------------------
// Touches
// ---------------------------------------------------------------------------------------------------

void CharacterMove::OnPress(bool isPress) {
    // Clearing isTouchStart on release makes OnDrag treat the next drag event as a first one
    // again.
    if (!isPress) {
        isTouchStart = false;
        isHover = false;
        return;
    }
    isHover = true;
    CharacterController* rider = Rider();
    if (rider == nullptr) return;
    // A pending continue is tested first because the tutorial and game-over checks below could
    // return before the tap reached it.
    if (rider->isContinueReady) {
        rider->GameContinue_Start();
        return;
    }
    const engine::Prefs* prefs = engine().TryService<engine::Prefs>();
    // With no Prefs service or no stored flag, the tap only opens the drag tutorial, so a tap
    // can't start a run until onTutoPrefs_Drag is non-zero.
    if (prefs == nullptr || prefs->GetInt("onTutoPrefs_Drag", 0) == 0) {
        rider->Tuto_DragOpen();
        return;
    }
    if (rider->isOnTutorial) return;
    if (rider->isGameOver || rider->isOver || rider->isPause || rider->isMoveToNPC) return;
    if (!rider->isGameStartReady) return;
    // The tap that starts the run returns here, so it can't also trigger a double jump.
    if (!rider->isRun) {
        Game_Start();
        return;
    }
    const RiderLobby* lobby = RiderLobby::Find(engine());
    if (lobby != nullptr && lobby->isDoubleJump()) {
        engine().log().Info(std::string("isUseDoubleJump : ") + (rider->isUseDoubleJump ? "True" : "False"));
        if (!rider->isUseDoubleJump) rider->DoubleJump();
    }
}

void CharacterMove::OnDrag(glm::vec2 delta) {
    CharacterController* rider = Rider();
    if (rider == nullptr) return;
    if (rider->isGameOver || !rider->isRun || rider->isPause || rider->isOnTutorial) return;
    // The first drag event after a press only sets the flag and its delta is dropped; movement
    // begins with the second.
    if (!isTouchStart) {
        isTouchStart = true;
        return;
    }
    // Returning before Touch_D_x is written leaves the old value in place, which FixedUpdate reads
    // as no new steering.
    if (std::fabs(delta.x) <= kDragDeadZone) return;
    if (delta.x >= kDragClamp) {
        Touch_D_x = kDragClamp;
    } else if (delta.x <= -kDragClamp) {
        Touch_D_x = -kDragClamp;
    } else {
        Touch_D_x = delta.x;
        Touch_D_y = delta.y;
    }
    engine::Transform* t = moveCharTrans();
    if (t == nullptr) return;
    ++acceptedDrags;
    moveCharVector = t->position();
    // Applied per drag event, not per physics step. For example, at a speed of 0.04 a full drag of
    // 50 moves x by 2, so with a limit of 18 a character at 17 stops at 18 instead of reaching 19.
    moveCharVector.x = std::clamp(moveCharVector.x + Touch_D_x.get() * xAxisMoveSpeed.get(), -limitXPos.get(),
                                  limitXPos.get());
    t->SetPosition(moveCharVector);

    const glm::quat q = t->rotation();
    // For a pure yaw, a quaternion's y is the sine of half the angle, so 0.2 is about 23 degrees
    // to either side. Within that, a drag of 10 adds 3 degrees.
    if (std::fabs(q.y) <= kMaxTurnQuaternionY) {
        t->Rotate(glm::vec3(0.0f, Touch_D_x.get() * kTurnPerDragUnit, 0.0f));
    } else {
        const float yaw = q.y > 0.0f ? kTurnSnapDegrees : -kTurnSnapDegrees;
        t->SetRotation(engine::Transform::FromEuler(glm::vec3(0.0f, yaw, 0.0f)));
    }
}

// ---------------------------------------------------------------------------------------------------
// Run start and reset
// ---------------------------------------------------------------------------------------------------

void CharacterMove::Game_Start() {
    SetTouchArea(fullCollSize, glm::vec3(0.0f));
    acceptedDrags = 0;
    if (CharacterController* rider = Rider()) rider->GameStartFunc();
    const engine::Prefs* prefs = engine().TryService<engine::Prefs>();
    const float sens = prefs != nullptr ? prefs->GetFloatClamped("Sens", kSensMin, kSensMax, 1.0f) : 1.0f;
    // Scales the untouched base rather than the current speed, so runs don't compound: at a
    // sensitivity of 1.5 the second run again gets 1.5 times the base, not 2.25 times. Without
    // Prefs the factor is 1.
    xAxisMoveSpeed = b_xAxisMoveSpeed.get() * sens;
    if (RiderLobby* lobby = RiderLobby::Find(engine())) lobby->SetLobbyCanvas(false);
}

// Puts back only the touch area; the scaled speed and the drag count stay until the next
// Game_Start.
void CharacterMove::GameReset() { SetTouchArea(startCollSize, startCollPos); }

// ---------------------------------------------------------------------------------------------------
// Every physics step
// ---------------------------------------------------------------------------------------------------

void CharacterMove::MoveSpawnPoint(const glm::vec3& position) {
    // Stored even when no spawn point resolves, because FixedUpdate places the side wall from this
    // vector.
    spawnPosVector = position;
    if (engine::Transform* sp = spawnPointTrans()) sp->SetPosition(position);
}

void CharacterMove::FixedUpdate() {
    CharacterController* rider = Rider();
    engine::Transform* t = moveCharTrans();
    if (rider == nullptr || t == nullptr) return;
    const float timeScale = static_cast<float>(engine().time().timeScale);

    // After an eagle hit the spawn point is tied to the recorded death position, not to the
    // character's current one.
    if (rider->isCollEagle) {
        MoveSpawnPoint(glm::vec3(0.0f, 0.2f, rider->deathPos.z - kSpawnBehind));
    } else if (rider->isRun && !rider->isGameOver) {
        // Two steps in a row with the same drag value, even a non-zero one, turn the character
        // straight ahead. The comparison has to come before the store below, or the two would
        // always match.
        if (Touch_D_x.get() == Touch_D_Temp_x.get()) t->SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        Touch_D_Temp_x = Touch_D_x.get();

        // The forward speed is a distance per physics step: it is scaled by timeScale but not by
        // the step length, and a timeScale of 0 stops the character.
        t->Translate(glm::vec3(0.0f, 0.0f, rider->moveSpeed_forward.get() * timeScale));

        // Runs before MoveSpawnPoint below, so the wall stands where the spawn point was put in
        // the previous step.
        if (engine::Object* wall = sideWallCollider.get()) wall->transform().SetPosition(spawnPosVector);

        const glm::vec3 c = t->position();
        if (engine::Transform* cam = moveCamTargetTrans()) {
            // Averaging with a point 3 ahead of the character halves the gap each step: with the
            // character at x 8, a camera target at 0 goes to 4, then 6, then 7. The clamp then
            // bounds x, and y is held at 0.
            glm::vec3 target = (cam->position() + glm::vec3(c.x, 0.0f, c.z + 3.0f)) * 0.5f;
            target.x = std::clamp(target.x, kCameraMinX, kCameraMaxX);
            target.y = 0.0f;
            cam->SetPosition(target);
        }
        // With the character at z 100 the spawn point lies at 135 during a run, and at 85 in the
        // idle branch below.
        MoveSpawnPoint(glm::vec3(0.0f, 0.2f, c.z + kSpawnAhead));
    } else {
        MoveSpawnPoint(glm::vec3(0.0f, 0.2f, t->position().z - kSpawnBehind));
    }

    // Independent of the branches above and not scaled by timeScale: with windDirection 1, ten
    // steps push x by 1, up to the same limit that drags obey.
    if (rider->isWindEffect) {
        glm::vec3 p = t->position();
        p.x = std::clamp(p.x + static_cast<float>(windDirection.get()) * kWindPushPerStep, -limitXPos.get(),
                         limitXPos.get());
        t->SetPosition(p);
    }
    // Comes last so that the camera follow above can't overwrite the shake offset within the same
    // step.
    if (shake > 0.0f) ShakeStep();
}

// ---------------------------------------------------------------------------------------------------
// Wind and camera
// ---------------------------------------------------------------------------------------------------

void CharacterMove::WindEffect() {
    AudioPlayer::Instance().PlayAudio_WindRoad();
    if (CharacterController* rider = Rider()) rider->isWindEffect = true;
}

void CharacterMove::WindEffectOff() {
    AudioPlayer::Instance().PlayAudio_WindRoad_Corou(false);
    if (CharacterController* rider = Rider()) rider->isWindEffect = false;
}

void CharacterMove::Gameover_Camera() {
    if (engine::Transform* cam = moveCamTargetTrans()) originalPos = cam->localPosition();
    // ShakeStep takes off fixedDeltaTime times decreaseFactor, so with the default 0.5 a value of
    // 0.08 lasts 0.16 seconds of physics time.
    shake = 0.08f;
}

void CharacterMove::ShakeStep() {
    engine::Transform* cam = moveCamTargetTrans();
    if (cam == nullptr) {
        shake = 0.0f;
        return;
    }
    engine::Random* random = engine().TryService<engine::Random>();
    const glm::vec3 offset = random != nullptr ? random->InsideUnitSphere() : glm::vec3(0.0f);
    // Offsets are taken from the saved rest position, not the current one, so they don't add up to
    // a drift. Without a Random service the offset is zero and the countdown still runs.
    cam->SetLocalPosition(originalPos + offset * shakeAmount);
    shake -= static_cast<float>(engine().time().fixedDeltaTime) * decreaseFactor;
    if (shake <= 0.0f) {
        shake = 0.0f;
        cam->SetLocalPosition(originalPos);
    }
}

void CharacterMove::Game_continue_Camera() {
    if (engine::Transform* cam = moveCamTargetTrans()) {
        glm::vec3 p = cam->position();
        p.x = 0.0f;
        cam->SetPosition(p);
    }
}

}  // namespace game
