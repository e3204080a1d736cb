#pragma once
// The mover of one animal: forward at its own speed every physics step, faster or slower near other
// animals and near the rider's landing marker, turning away from walls and holes, straightening up
// again, steering in from the edge after the start line; the animal's reactions to the rider; and the
// take-back when it dies or drifts 40 units from the rider along z.
//
// Layout it expects under its object (see NPCTemplates): child 0 the body (AnimationController),
// "RidePos", a sensor child with NPC_Detect, a sensor child with Wall_Detect, and the effect children
// "JumpEffect", "Coin" and "DangerMark".
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "game/world/Move_Type.h"
#include "game/world/NPC.h"
#include "game/world/RiderView.h"

namespace engine {
class BoxCollider;
}

namespace game {

class AnimationController;
class GroupController;
class SpawnManager;
class Wall_Detect;

class NPCMove : public engine::Cloneable<NPCMove, engine::Behaviour> {
public:
    // Names of the effect children.
    static constexpr const char* kJumpEffectName = "JumpEffect";
    static constexpr const char* kCoinName = "Coin";
    static constexpr const char* kDangerMarkName = "DangerMark";
    static constexpr const char* kRidePosName = "RidePos";
    // The one-shot clip played when the rider hits the animal in fever.
    static constexpr const char* kFeverHitClip = "FeverHit";

    engine::Handle<engine::Object> Player_Cha;  // the rider's model (its transform)
    std::shared_ptr<NPC> NPC_Info;
    engine::Handle<SpawnManager> SpawnMgr;
    Move_Type Type = Move_Type::Straight;
    float move_speed = 0.0f;
    float base_speed = 0.0f;
    bool isMove = false;
    glm::vec3 Base_Position{0.0f};
    engine::Handle<GroupController> Gc;
    RiderRef csCharCon;
    engine::Handle<AnimationController> thisNPCAnimator;
    engine::Handle<AnimationController> feverAnim;  // the body's controller plays the fever-hit clip
    engine::Handle<engine::Object> chaJumpEffect, coinObj, dangerMarkObj;
    bool isAvoidWall = false;
    bool isRotateLeft = false;
    float rotateSpeed = 4.0f;
    float ridePos = 0.0f;
    bool isDeath = false;
    int isLoctype = 0;
    engine::Handle<engine::Object> bodyTrans;
    glm::vec3 This_Position{0.0f};
    glm::vec3 baseScale{1.0f};
    engine::Handle<Wall_Detect> Wd;
    glm::vec3 feverVector{0.0f};
    engine::Handle<engine::BoxCollider> thisBoxColl;
    float charSpeedValue = 0.0f;
    bool rotateVector = false;
    float temp_minAngle = 320.0f;
    float temp_maxAngle = 40.0f;
    float tempTime = 1.5f;
    bool isFever = false;

    // ---- lifecycle ----
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    // The straightening: once a frame while the animal is shown, unless it is steering off a wall.
    void Update() override;

    // ---- called by the spawner ----
    void Set_Move_Info(Move_Type m_Type, float m_move_speed, engine::Object* Cha, SpawnManager* m_SpawnMgr,
                       bool isGroup, bool isSpeedUp);
    void SetCoinNPC(bool _isCoin);

    // ---- called by the rider controller (fever) and the contact probes ----
    void NPC_FeverOn();
    void NPC_FeverOff();
    void NPC_Death();
    void NPC_EatAnim();
    void NPC_GetCoin();
    void NPC_ChaJumpEffect();
    void NPC_CollFever();

    // ---- called by the animal's sensors ----
    void Is_Loc_In(engine::Object& target);
    void Is_Loc_out();
    void Change_Speed(engine::Object& other);
    void Out_Object(engine::Object& other);
    void NPC_Start_Coll();
    // Reported when another animal enters the sensor; no movement depends on it.
    void Check_Direction(engine::Object& other);
    void Avoid_Wall_stay(const std::vector<engine::Handle<engine::Object>>& Targets, bool isMiddleWall, int sideState);
    void Startline_ChangeVector();

    // The rider's z that the distance check measures from.
    float RiderZ() const;

    bool CallMethod(std::string_view name) override;

    // Timed sequences (started under these names).
    engine::Sequence DistanceCheck();
    engine::Sequence StartlineSteer();
    engine::Sequence CoinEffect();
    engine::Sequence TakeBackAfter(double seconds);

    // The rotation step of the straightening, once (what a rendered frame does).
    void StraightenStep();

private:
    bool straightening_ = false;
    std::uint64_t straightenAfterFrame_ = 0;  // the frame it was shown in (straightened at once)

    void TurnLeft(float degrees);
    void TurnRight(float degrees);
    void AskTakeBack();
};

}  // namespace game
