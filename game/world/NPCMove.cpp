/*
 * Drives one animal: it moves forward on each fixed step while the game runs, steers around walls,
 * reacts to sensors and hits, and asks the spawner to take it back. Awake caches handles,
 * Set_Move_Info supplies speed, player and spawner for a run, and OnEnable and OnDisable reset
 * what an earlier run left behind. Wall steering, start-line steering and straightening share
 * isAvoidWall: while it is set, no straightening step starts. Delays run as named sequences, most
 * of which end in AskTakeBack.
 */
#include "game/world/NPCMove.h"

#include <glm/geometric.hpp>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "game/world/AnimationController.h"
#include "game/world/GroupController.h"
#include "game/world/SpawnManager.h"
#include "game/world/Wall_Detect.h"

namespace game {

namespace {

// A missing child gives an empty handle, so callers test get() instead of relying on every model
// having the part.
engine::Handle<engine::Object> ChildHandle(engine::Transform& t, const char* name) {
    engine::Transform* c = t.Find(name);
    return c != nullptr ? c->object().handle() : engine::Handle<engine::Object>();
}

}  // namespace

// ------------------------------------------------------------------------------------- lifecycle

void NPCMove::Awake() {
    csCharCon = FindRider(engine());
    // Kept so that Set_Move_Info can put a group member back at its place in the group.
    Base_Position = transform().localPosition();
    if (engine::Transform* body = transform().GetChild(0)) {
        bodyTrans = body->object().handle();
        // The model's own scale, which OnEnable restores; it need not be 1.
        baseScale = body->localScale();
        if (auto* anim = body->object().GetComponent<AnimationController>()) {
            thisNPCAnimator = anim->handleAs<AnimationController>();
            feverAnim = thisNPCAnimator;
        }
    }
    if (engine::Transform* ride = transform().Find(kRidePosName)) ridePos = ride->position().y;
    if (auto* box = GetComponent<engine::BoxCollider>()) thisBoxColl = box->handleAs<engine::BoxCollider>();
    chaJumpEffect = ChildHandle(transform(), kJumpEffectName);
    coinObj = ChildHandle(transform(), kCoinName);
    dangerMarkObj = ChildHandle(transform(), kDangerMarkName);
}

// Undoes what the last run changed: the jump effect is hidden, the body pose reset, the box that
// NPC_FeverOn switched off enabled again, and the danger mark that NPC_CollFever hid shown again.
void NPCMove::OnEnable() {
    if (engine::Object* fx = chaJumpEffect.get()) fx->SetActive(false);
    if (engine::Object* body = bodyTrans.get()) {
        body->transform().SetLocalPosition(glm::vec3(0.0f));
        body->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        body->transform().SetLocalScale(baseScale);
    }
    if (engine::BoxCollider* box = thisBoxColl.get()) box->SetEnabled(true);
    if (NPC_Info && NPC_Info->isDanger) {
        if (engine::Object* mark = dangerMarkObj.get()) mark->SetActive(true);
    }
    isDeath = false;
    // Straightens up now, then once every frame after this one (Update).
    straightening_ = true;
    // Update compares against this frame number, so the step taken here is not followed by a
    // second one in the same frame.
    straightenAfterFrame_ = engine().time().frameCount;
    if (!isAvoidWall) StraightenStep();
}

void NPCMove::OnDisable() {
    // Clears the sensor's speed change so that it does not carry over into the next run.
    isLoctype = 0;
    straightening_ = false;
}

void NPCMove::Update() {
    if (straightening_ && !isAvoidWall && engine().time().frameCount > straightenAfterFrame_) StraightenStep();
}

void NPCMove::FixedUpdate() {
    RiderView* rider = csCharCon.get();
    if (rider == nullptr || !rider->IsGameStart()) return;
    engine::Transform& t = transform();
    // In fever the animal is pinned under the player: it copies x, z and rotation but keeps its
    // own height, and the normal movement below is skipped.
    if (isFever) {
        if (engine::Object* cha = Player_Cha.get()) {
            const glm::vec3 own = t.position();
            const glm::vec3 at = cha->transform().position();
            feverVector = glm::vec3(at.x, own.y, at.z);
            t.SetPosition(feverVector);
            t.SetRotation(cha->transform().rotation());
        }
        return;
    }
    // Level and sensor value add up before they scale the speed. At level 2 with isLoctype 12 the
    // factor is 1 + 0.1 + 1.2 = 2.3; with isLoctype -5 and level 0 it is 0.5. A timeScale of 0
    // gives a step of 0.
    charSpeedValue = 0.05f * static_cast<float>(rider->Increased_speed_level());
    const float step = move_speed * (1.0f + charSpeedValue + 0.1f * static_cast<float>(isLoctype)) *
                       static_cast<float>(engine().time().timeScale);
    t.Translate(glm::vec3(0.0f, 0.0f, step), false);
    // Steering off a wall ends once the wall sensor holds none (asked only while steering).
    if (isAvoidWall) {
        const Wall_Detect* wd = Wd.get();
        // A missing sensor counts as holding no walls. Clearing the flag lets Update straighten
        // the animal again.
        if (wd == nullptr || !wd->HoldsWalls()) isAvoidWall = false;
    }
}

// ----------------------------------------------------------------------------------- from spawner

void NPCMove::Set_Move_Info(Move_Type m_Type, float m_move_speed, engine::Object* Cha, SpawnManager* m_SpawnMgr,
                            bool isGroup, bool /*isSpeedUp*/) {
    // Only group members return to their stored place and look for the parent's GroupController.
    if (isGroup) {
        transform().SetLocalPosition(Base_Position);
        if (engine::Object* parent = object().parent()) {
            if (auto* gc = parent->GetComponent<GroupController>()) Gc = gc->handleAs<GroupController>();
        }
    }
    SpawnMgr = m_SpawnMgr != nullptr ? m_SpawnMgr->handleAs<SpawnManager>() : engine::Handle<SpawnManager>();
    Player_Cha = Cha != nullptr ? Cha->handle() : engine::Handle<engine::Object>();
    Type = m_Type;
    isMove = true;
    move_speed = m_move_speed;
    // base_speed varies by up to 15 percent around the given speed, while move_speed starts at the
    // given speed itself; Out_Object later switches to base_speed.
    base_speed = m_move_speed * engine().Service<engine::Random>().Range(0.85f, 1.15f);
    // Drops walls remembered from the last run, which would otherwise keep isAvoidWall set.
    if (Wall_Detect* wd = Wd.get()) wd->Closed_Objects.clear();
    // Stopped first so that a reused animal does not run two distance checks.
    StopSequence("DistanceCheck");
    StartSequence("DistanceCheck", DistanceCheck());
}

void NPCMove::SetCoinNPC(bool _isCoin) {
    if (NPC_Info) NPC_Info->isCoin = _isCoin;
    engine::Object* coin = coinObj.get();
    if (_isCoin) {
        if (coin != nullptr) {
            coin->SetActive(true);
            // CoinEffect leaves the coin enlarged, so its scale is set back to 1 before it is
            // shown again.
            coin->transform().SetLocalScale(glm::vec3(1.0f));
        }
        transform().SetLocalScale(glm::vec3(0.8f));
    } else {
        if (coin != nullptr) coin->SetActive(false);
        transform().SetLocalScale(glm::vec3(1.0f));
    }
}

// ----------------------------------------------------------------------------------- reactions

void NPCMove::NPC_FeverOn() {
    isFever = true;
    if (engine::BoxCollider* box = thisBoxColl.get()) box->SetEnabled(false);
}

// Starts two timers: NPC_Death asks for the take-back after 0.6 s, this method after 0.45 s, so
// the shorter one asks first.
void NPCMove::NPC_FeverOff() {
    isFever = false;
    NPC_ChaJumpEffect();
    NPC_Death();
    if (object().activeInHierarchy()) StartSequence("FeverTakeBack", TakeBackAfter(0.45));
}

void NPCMove::NPC_Death() {
    isDeath = true;
    // The step is a product with move_speed, so 0 stops the animal whatever the level or sensor
    // adds.
    move_speed = 0.0f;
    if (AnimationController* anim = thisNPCAnimator.get()) anim->SetTrigger("DeathTrigger");
    // An inactive object starts no sequence; the same test guards the other timed reactions.
    if (object().activeInHierarchy()) StartSequence("DeathTakeBack", TakeBackAfter(0.6));
}

void NPCMove::NPC_EatAnim() {
    if (AnimationController* anim = thisNPCAnimator.get()) anim->SetTrigger("EatTrigger");
}

void NPCMove::NPC_GetCoin() {
    if (object().activeInHierarchy()) StartSequence("CoinEffect", CoinEffect());
}

void NPCMove::NPC_ChaJumpEffect() {
    if (engine::Object* fx = chaJumpEffect.get()) fx->SetActive(true);
}

// Hides the danger mark at once, plays the hit clip and leaves 0.8 s before the take-back.
void NPCMove::NPC_CollFever() {
    if (NPC_Info && NPC_Info->isDanger) {
        if (engine::Object* mark = dangerMarkObj.get()) mark->SetActive(false);
    }
    if (AnimationController* anim = feverAnim.get()) anim->Play(kFeverHitClip);
    if (object().activeInHierarchy()) StartSequence("CollFeverTakeBack", TakeBackAfter(0.8));
}

// ---------------------------------------------------------------------------------- from sensors

void NPCMove::Is_Loc_In(engine::Object& target) {
    if (NPC_Info && NPC_Info->isDanger) return;
    const float tz = target.transform().position().z;
    const float z = transform().position().z;
    auto& random = engine().Service<engine::Random>();
    if (tz > z) {
        isLoctype = random.Range(12, 18);
    } else if (tz < z) {
        isLoctype = random.Range(-5, -1);
    }
}

void NPCMove::Is_Loc_out() { isLoctype = 0; }

void NPCMove::Change_Speed(engine::Object& other) {
    const glm::vec3 otherPos = other.transform().position();
    const glm::vec3 own = transform().position();
    const float d = glm::distance(otherPos, own);
    if (otherPos.z > own.z) {
        float s = base_speed - 2.0f / d;
        if (s <= 0.4f * base_speed) s = 0.4f * base_speed;
        move_speed = base_speed - s;
    } else if (otherPos.z < own.z) {
        float s = base_speed + 1.5f / d;
        if (s >= 0.3f * base_speed) s = 0.3f * base_speed;
        move_speed = base_speed + s;
    }
}

void NPCMove::Out_Object(engine::Object& /*other*/) { move_speed = base_speed; }

void NPCMove::NPC_Start_Coll() {
    // Pushes 3 units along x, away from the centre; an x of exactly 0 goes to the negative side.
    const float dx = transform().localPosition().x > 0.0f ? 3.0f : -3.0f;
    transform().Translate(glm::vec3(dx, 0.0f, 0.0f), false);
}

void NPCMove::Check_Direction(engine::Object& /*other*/) {}

// Turns the animal away from the nearest wall ahead, a little on each call. The flag is set before
// the search, so straightening pauses even when no turn follows; FixedUpdate clears it once the
// sensor holds no walls.
void NPCMove::Avoid_Wall_stay(const std::vector<engine::Handle<engine::Object>>& Targets, bool isMiddleWall,
                              int sideState) {
    if (isFever) return;
    isAvoidWall = true;
    This_Position = transform().position();
    const engine::Object* nearest = nullptr;
    float best = 0.0f;
    for (const auto& h : Targets) {
        const engine::Object* o = h.get();
        // Handles whose object is gone are skipped; if none is left there is no turn.
        if (o == nullptr) continue;
        const float d = glm::distance(o->transform().position(), This_Position);
        if (nearest == nullptr || d < best) {
            nearest = o;
            best = d;
        }
    }
    if (nearest == nullptr) return;
    const glm::vec3 wall = nearest->transform().position();
    // A wall already behind along z needs no steering.
    if (wall.z < This_Position.z) return;
    // Nearer walls turn harder: at distance 4 the turn is 6 * 0.3 = 1.8 degrees, at 12 it would be
    // -0.6 and becomes 1. rotateSpeed is added on top.
    float turn = (10.0f - best) * 0.3f;
    if (turn < 0.0f || turn > 10.0f) turn = 1.0f;
    bool left = false;
    // sideState decides first: 2 is left, 1 is right. Otherwise a middle wall sends the animal to
    // the side away from the wall's x, and other walls send it by its own side of x = 0.
    if (sideState == 2) {
        left = true;
    } else if (sideState == 1) {
        left = false;
    } else if (isMiddleWall) {
        left = wall.x >= This_Position.x;
    } else {
        left = This_Position.x >= 0.0f;
    }
    isRotateLeft = left;
    if (left) {
        TurnLeft(turn + rotateSpeed);
    } else {
        TurnRight(turn + rotateSpeed);
    }
}

void NPCMove::Startline_ChangeVector() {
    // Fixes the turning side once, before the sequence starts: true, which includes x = 0, means
    // left.
    rotateVector = transform().position().x >= 0.0f;
    if (object().activeInHierarchy()) StartSequence("StartlineSteer", StartlineSteer());
}

// ----------------------------------------------------------------------------------- sequences

void NPCMove::StraightenStep() {
    // This is the quaternion's y part, not an angle. For a pure yaw, 0.05 is the sine of half the
    // angle, so the band is about 5.7 degrees to either side.
    const float q = transform().rotation().y;
    if (q > -0.05f && q < 0.05f) {
        // Inside the band the rotation snaps to straight, and the flag stops further steps until
        // FixedUpdate clears it.
        isAvoidWall = true;
        transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    } else if (q > 0.0f) {
        TurnLeft(rotateSpeed);
    } else {
        TurnRight(rotateSpeed);
    }
}

// Checks four times a second and gives the animal up at 40 units ahead of or behind the rider:
// rider at z 100 and animal at 60 gives 40, which is enough.
engine::Sequence NPCMove::DistanceCheck() {
    for (;;) {
        co_await engine::WaitForSeconds(0.25);
        const float d = RiderZ() - transform().position().z;
        if (d >= 40.0f || d <= -40.0f) {
            AskTakeBack();
            // Also cancels pending take-back timers, so they do not ask again later.
            // straightening_ is a plain flag, not a sequence, and has to be cleared separately.
            StopAllSequences();
            straightening_ = false;
            co_return;
        }
    }
}

engine::Sequence NPCMove::StartlineSteer() {
    co_await engine::NextFrame();
    float elapsed = 0.0f;
    if (rotateVector) TurnLeft(rotateSpeed);
    for (;;) {
        elapsed += static_cast<float>(engine().time().deltaTime);
        if (elapsed >= tempTime) {
            // Releases the flag so that Update can straighten the animal after the start-line
            // turn.
            isAvoidWall = false;
            co_return;
        }
        const float yaw = transform().localEulerAngles().y;
        if (rotateVector && yaw >= temp_minAngle) {
            TurnLeft(rotateSpeed);
        } else if (!rotateVector && yaw <= temp_maxAngle) {
            TurnRight(rotateSpeed);
        }
        co_await engine::WaitForSeconds(0.1);
    }
}

// Grows the coin from scale 1 to 3.5 in ten steps of 0.25, then hides it.
engine::Sequence NPCMove::CoinEffect() {
    engine::Object* coin = coinObj.get();
    if (coin == nullptr) co_return;
    float scale = 1.0f;
    coin->transform().SetLocalScale(glm::vec3(scale));
    for (int pass = 0; pass < 10; ++pass) {
        scale += 0.25f;
        // The handle is read again after each wait because the coin may be gone by then.
        if (engine::Object* c = coinObj.get()) c->transform().SetLocalScale(glm::vec3(scale));
        co_await engine::WaitForSeconds(0.02);
    }
    if (engine::Object* c = coinObj.get()) c->SetActive(false);
}

engine::Sequence NPCMove::TakeBackAfter(double seconds) {
    co_await engine::WaitForSeconds(seconds);
    AskTakeBack();
}

// ------------------------------------------------------------------------------------- helpers

float NPCMove::RiderZ() const {
    RiderView* rider = csCharCon.get();
    if (rider != nullptr && rider->IsCollEagle()) return rider->DeathPos().z;
    if (const engine::Object* cha = Player_Cha.get()) return cha->transform().position().z;
    if (rider != nullptr) {
        if (const engine::Transform* t = rider->CharTransform()) return t->position().z;
    }
    return transform().position().z;
}

void NPCMove::TurnLeft(float degrees) {
    engine::Transform& t = transform();
    // Multiplying on the right turns about the animal's own axis; normalizing keeps rounding
    // errors from building up over many small turns.
    t.SetLocalRotation(glm::normalize(t.localRotation() * engine::Transform::FromEuler(glm::vec3(0.0f, -degrees, 0.0f))));
}

void NPCMove::TurnRight(float degrees) {
    engine::Transform& t = transform();
    t.SetLocalRotation(glm::normalize(t.localRotation() * engine::Transform::FromEuler(glm::vec3(0.0f, degrees, 0.0f))));
}

// Does nothing when no spawner was given or it is gone; the animal then stays as it is.
void NPCMove::AskTakeBack() {
    if (SpawnManager* s = SpawnMgr.get()) s->NPC_Remove(object());
}

bool NPCMove::CallMethod(std::string_view name) {
    // Built once and shared by all animals. It lists operations without parameters; other names go
    // on to Behaviour.
    static const engine::MethodTable<NPCMove> table{
        {"NPC_FeverOn", &NPCMove::NPC_FeverOn},
        {"NPC_FeverOff", &NPCMove::NPC_FeverOff},
        {"NPC_Death", &NPCMove::NPC_Death},
        {"NPC_EatAnim", &NPCMove::NPC_EatAnim},
        {"NPC_GetCoin", &NPCMove::NPC_GetCoin},
        {"NPC_ChaJumpEffect", &NPCMove::NPC_ChaJumpEffect},
        {"NPC_CollFever", &NPCMove::NPC_CollFever},
        {"Is_Loc_out", &NPCMove::Is_Loc_out},
        {"NPC_Start_Coll", &NPCMove::NPC_Start_Coll},
        {"Startline_ChangeVector", &NPCMove::Startline_ChangeVector},
        {"DistanceCheck", &NPCMove::DistanceCheck},
        {"StartlineSteer", &NPCMove::StartlineSteer},
        {"CoinEffect", &NPCMove::CoinEffect},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
