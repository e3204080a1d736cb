#pragma once
// The touch controller on "TouchControl": taps and drags on its touch area, the character's
// forward movement and sideways steering, the camera target and the spawn point that follow the
// character, the wind push, and the camera shake at death.
//
// Before a run the touch area is a small box below the middle of the screen (a tap there starts the
// run); from run start it covers the whole screen.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "engine/ui/Events.h"
#include "game/data/Obscured.h"

namespace engine::ui {
class TouchArea;
}

namespace game {

class CharacterController;

class CharacterMove : public engine::Cloneable<CharacterMove, engine::Behaviour>, public engine::ui::UiEventHandler {
public:
    static constexpr const char* kObjectName = "TouchControl";
    // The drag sensitivity option's range (preference "Sens", default 1).
    static constexpr float kSensMin = 0.5f;
    static constexpr float kSensMax = 1.5f;
    static constexpr float kDragClamp = 50.0f;     // a drag event counts at most this far
    static constexpr float kDragDeadZone = 2.0f;   // drags this small or smaller are ignored
    static constexpr float kTurnPerDragUnit = 0.3f;  // degrees of yaw per unit of drag
    static constexpr float kMaxTurnQuaternionY = 0.2f;
    static constexpr float kTurnSnapDegrees = 0.2f;
    static constexpr float kWindPushPerStep = 0.1f;
    static constexpr float kCameraMinX = -14.0f;
    static constexpr float kCameraMaxX = 16.0f;
    static constexpr float kSpawnAhead = 35.0f;
    static constexpr float kSpawnBehind = 15.0f;
    static constexpr float kNormalLimitX = 18.0f;
    static constexpr float kFeverLimitX = 10.0f;

    engine::Handle<engine::ui::TouchArea> thisBoxCollider;
    glm::vec3 fullCollSize{720.0f, 1280.0f, 0.0f};
    glm::vec3 startCollSize{398.0f, 488.0f, 0.0f};
    glm::vec3 startCollPos{0.0f, -200.0f, 0.0f};
    engine::Handle<CharacterController> csCharCon;
    engine::Handle<engine::Object> moveChar;
    glm::vec3 moveCharVector{0.0f};
    engine::Handle<engine::Object> moveCameraTarget;
    engine::Handle<engine::Object> spawnPoint;
    glm::vec3 spawnPosVector{0.0f};
    engine::Handle<engine::Object> sideWallCollider;
    engine::Handle<engine::Object> charLoc;
    ObscuredFloat Touch_D_x{0.0f};
    ObscuredFloat Touch_D_y{0.0f};
    ObscuredFloat Touch_D_Temp_x{0.0f};
    ObscuredFloat b_xAxisMoveSpeed{0.0f};
    ObscuredFloat xAxisMoveSpeed{0.0f};
    ObscuredFloat limitXPos{kNormalLimitX};
    engine::Handle<engine::Object> feverNPCTrans;
    glm::vec3 feverNPCPos{0.0f};
    ObscuredInt windDirection{1};
    ObscuredBool isTouchStart;
    ObscuredBool isHover;
    float shake = 0.0f;
    float shakeAmount = 0.1f;
    float decreaseFactor = 0.5f;
    glm::vec3 originalPos{0.0f};

    // Drag events accepted (moved the character) since the run started; for tests and the bot.
    int acceptedDrags = 0;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    bool CallMethod(std::string_view name) override;

    // ---- touch events of the touch area ----
    void OnPress(bool isPress) override;
    void OnDrag(glm::vec2 delta) override;

    void Game_Start();
    void GameReset();
    void Gameover_Camera();
    void Game_continue_Camera();
    void WindEffect();
    void WindEffectOff();

    engine::Transform* moveCharTrans() const;
    engine::Transform* moveCamTargetTrans() const;
    engine::Transform* spawnPointTrans() const;
    engine::Transform* charLocTrans() const;

private:
    void FindParts();
    void SetTouchArea(const glm::vec3& size, const glm::vec3& centre);
    void MoveSpawnPoint(const glm::vec3& position);
    void ShakeStep();
    CharacterController* Rider() const;
};

}  // namespace game
