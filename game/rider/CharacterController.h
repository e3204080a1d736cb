#pragma once
// The rider controller on "CharacterGroup": the player's character during a run. It owns the run's
// state flags, the vertical motion of the jump arc, the counters of landings, perfect landings and
// coins, the forward speed with its speed-up schedule, the current model, tail effect and theme; and
// the run's fever, deaths, continue and reset.
//
// Every physics step while running it advances the jump arc, writes the height into the character
// and measures the distance. Landings on animals come from the landing probe (DoJumpNPC); coins from
// the probes (GetCoin); deaths from the crash probe, the landing probe and the bush lions.
//
// Landing ids passed to DoJumpNPC: an animal's number, or one of the launches below.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "game/data/Obscured.h"
#include "game/rider/RunControls.h"
#include "game/rider/RunHud.h"
#include "game/rider/RiderFlags.h"
#include "game/rider/RunView.h"
#include "game/rider/JumpArc.h"
#include "game/world/RiderView.h"
#include "game/world/hazards/HazardRider.h"

namespace engine::render {
class MeshRenderer;
}

namespace game {

class AnimationController;
class Air_Obstacle;
class AudioPlayer;
class CharacterMove;
class FixedSpring;
class GameManager;
class JumpCalculator;
class NPCMove;
class ParticleEffect;
class SpawnManager;
class TailRotate;
class mapCycle;

class CharacterController : public engine::Cloneable<CharacterController, engine::Behaviour>,
                            public RiderView,
                            public HazardRider,
                            public RiderFlags,
                            public RunControls {
public:
    static constexpr const char* kObjectName = "CharacterGroup";

    // Launches that are not landings on an animal.
    static constexpr int kOpeningJumpId = -1;
    static constexpr int kContinueDropId = -5;
    static constexpr int kFeverEndJumpId = -10;
    static constexpr int kSpringJumpId = -15;

    // The vertical states of the jump arc (`direction`).
    enum Direction : int {
        kAtBase = JumpArc::kAtBase,
        kRising = JumpArc::kRising,
        kFalling = JumpArc::kFalling,
        kGliding = JumpArc::kGliding,
        kFastDrop = JumpArc::kFastDrop,
        kDoubleRising = JumpArc::kDoubleRising,
        kFastGlide = JumpArc::kFastGlide,
        kRidingFever = JumpArc::kRidingFever,
    };

    static constexpr int kFeverSoundEvery = 10;   // perfect landings per fever sound
    static constexpr float kPerfectBand = 0.2f;   // | |animal x| - |character x| | below this is perfect
    static constexpr float kMetresPerUnit = 0.2f;
    // Materials of the body: the normal one and the white outline (fever, invincibility), whose
    // colour property "_OutlineColor" blinks during fever.
    static constexpr const char* kOutlineColorProperty = "_OutlineColor";

    // ---- found at creation / set by the scene ----
    engine::Handle<CharacterMove> csCharMove;
    engine::Handle<AudioPlayer> audioMgr;
    engine::Handle<JumpCalculator> Jump_Cal;
    engine::Handle<mapCycle> csMap;
    engine::Handle<SpawnManager> csSpawn;
    engine::Handle<engine::Object> characterGroup;
    // The rider's object; its transform is charTrans().
    engine::Handle<engine::Object> character;
    engine::Transform* charTrans() const { return CharTransform(); }
    engine::Handle<AnimationController> charAnim;
    engine::Handle<engine::render::MeshRenderer> charMesh;
    engine::Handle<engine::Object> chaModel;
    engine::Handle<engine::Object> tailEffect;
    engine::Handle<TailRotate> tailMagicComponent;
    engine::Handle<engine::Object> successColliderObj;
    engine::Handle<engine::Object> failColliderObj;
    ObscuredFloat moveDistance;
    ObscuredFloat topScore;
    engine::Handle<engine::Object> startNPC;
    glm::vec3 downPosition{0.0f};
    engine::Handle<engine::Object> jumpLoc;
    engine::Handle<ParticleEffect> landingEffect_old;
    const engine::Object* collisionEffect = nullptr;  // template instantiated at a crash
    engine::Handle<engine::Object> terrainCollider;
    engine::Handle<engine::Object> blobShadow;
    engine::Handle<engine::Object> feverColl;
    glm::vec3 deathPos{0.0f};  // where the rider died
    ObscuredInt totalJumpCount{0};
    ObscuredInt birdSpawnJumpCount{0};
    ObscuredInt feverJumpCount{0};
    ObscuredInt birdSpawnNeedCount{0};  // landings between eagles: the theme record's birdSpawnNeedCount
    ObscuredFloat moveSpeed_forward{0.0f};
    ObscuredFloat tempMoveSpeed{0.0f};
    ObscuredFloat baseMoveSpeed{0.25f};
    ObscuredFloat feverMoveSpeed{0.7f};  // RunTuning's FEVER_MOVE_SPEED, taken when the rider wakes
    ObscuredFloat speedIncValue{0.01f};  // RunTuning's SPEED_UP_STEP, taken when the rider wakes
    ObscuredFloat jumpHeight{0.5f};
    ObscuredFloat jumpHeight_FeverEnd{0.6f};  // RunTuning's FEVER_END_JUMP, taken when the rider wakes
    ObscuredFloat y{0.0f};
    ObscuredFloat gravity{0.0f};
    ObscuredInt direction{0};
    ObscuredFloat jump_speed{1.0f};
    ObscuredFloat jump_accell_up{0.03f};
    ObscuredFloat jump_accell_down{0.03f};
    ObscuredFloat jump_fastDown{0.3f};
    ObscuredFloat jump_glide{0.0005f};
    ObscuredFloat jump_fastGlide{0.0015f};
    ObscuredFloat y_base{0.0f};
    ObscuredFloat jumpDirectionChangeLine{0.1f};
    ObscuredFloat jump_accell_slow{0.0f};
    glm::vec3 targetNpcPos{0.0f};
    engine::Handle<engine::Object> circleCheckObj;
    ObscuredInt getCoinCount{0};
    ObscuredInt beforeCoinCount{0};
    ObscuredInt totalCoinCount{0};
    engine::Handle<engine::Object> springGroup;
    engine::Handle<engine::Object> springObj;
    engine::Handle<AnimationController> springAnim;
    glm::vec3 corrTargetPos{0.0f};
    // The stage description of each theme (theme t at t - 1), handed to the spawner.
    std::array<std::string, 4> Theme_NPC;
    engine::Handle<Air_Obstacle> csAirObj;
    engine::Handle<engine::Object> Air_Eagle;
    engine::Handle<engine::Object> feverEffect;
    ObscuredInt selectCharNumber{0};
    std::string char_DefaultMat = "Cha_Default";
    std::string char_WhiteOutlineMat = "Cha_WhiteOutline";
    engine::Handle<engine::Object> charCircleGuide;
    ObscuredInt currCharacterID{-1};
    ObscuredInt currTailID{-1};
    ObscuredInt currThemeID{-1};
    engine::Handle<engine::Object> perfectIcon;
    std::vector<engine::Handle<engine::Object>> tempAura;
    engine::Handle<engine::Object> topScoreLine;
    engine::Handle<engine::Object> charNewRecordCheckColl;
    engine::Handle<engine::Object> goldSpringGroup;
    std::vector<engine::Handle<FixedSpring>> goldSpringScpt;
    engine::Handle<NPCMove> nm;
    ObscuredInt speedUpCount{0};

    // What the run ended by, for tests, the dump and the bot: "" while alive, else "wall",
    // "ground", "hole", "eagle" or "eaten" (the last death of the run).
    std::string lastDeathCause;
    // Set by a probe just before it calls Collision() for the ground ("ground"); a crash is a wall's
    // otherwise.
    std::string deathCauseHint;
    // Fevers started in this run (cleared by the reset).
    int feverCount = 0;
    // Perfect landings in this run (cleared by the reset).
    int perfectJumpCount = 0;

    CharacterController() = default;
    CharacterController(const CharacterController&) = default;

    // ---- properties ----
    int TotalJumpCount() const { return totalJumpCount; }
    void TotalJumpCount(int v) { totalJumpCount = v; }
    int GetCoinCount() const { return getCoinCount; }
    void GetCoinCount(int v) { getCoinCount = v; }

    // ---- lifecycle ----
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    bool CallMethod(std::string_view name) override;

    // ---- run (rider controller) ----
    void After_NPC_InitFinish() override;
    void GameStartFunc();
    void DoJumpNPC(int NPC_ID, bool isPerfect) override;
    void CharPlayJumpAnim();
    void GetCoin(int value);
    void Game_Pause() override;
    void Game_Pause_Start() override;
    void InitSetting(int _characterID);
    void InitSetting_Tail(int _tailID);
    void Character_Change(int _characterID);
    void TailEffect_Change(int _tailID);
    void Map_Change(int _themeID);
    void NPC_Change(int _themeID);
    void PauseOverSlideSetting() override;
    void Tuto_DragOpen();
    void Tuto_LionEatOpen() override;
    void Tuto_CollEagleOpen() override;
    void Tuto_WindEffect();
    void Tuto_DragTerrainFeverClose() override;
    void Temp_ResetTutoPrefs();
    void Test_RandomEffect();
    int Increased_speed_level() const override;

    // ---- the run as the run's screens read it ----
    RunView View() const override;
    void SetGameStartReady(bool ready) override { isGameStartReady = ready; }
    void SetOnTutorial(bool on) override { isOnTutorial = on; }

    // ---- the run state as the world sees it ----
    bool IsGameStart() const override { return isGameStart; }
    bool IsRun() const override { return isRun; }
    bool IsInvin() const override { return isInvin; }
    bool IsCollEagle() const override { return isCollEagle; }
    bool IsCallLionTuto() const override { return isCallLionTuto; }
    bool IsCallEagleTuto() const override { return isCallEagleTuto; }
    glm::vec3 DeathPos() const override { return deathPos; }
    engine::Handle<engine::Object> RiderObject() const override { return character; }
    void SetSpawnBirdLand(bool mayCome) override { isSpawnBirdLand = mayCome; }

    // ---- jumping ----
    void JumpProcess();
    // The arc's shape from the jump tuning fields.
    JumpArc::Shape ArcShape() const;
    void DoubleJump();
    void StartGlide();
    void StopGlide();
    void AfterMoveToNPC();

    // ---- fever ----
    void FeverReady() override;
    void FeverOn(NPCMove& _nm, engine::Transform& npcTrans);
    void FeverOn_NPCColl();
    void FeverEnd() override;

    // ---- death, continue, reset ----
    void Collision();
    void CollisionBird();
    void EatCharacter() override;
    void Hole();
    void Continue();
    void Continue_ads() override;
    void Continue_Cancel() override;
    void GameContinue();
    void GameContinue_Start();
    void GameOver();
    void GameOverPanel() override;
    void GameReset() override;
    void CharMove_CollisionBirdEnd() override;

    // ---- reports passed on for the hazards ----
    void Hazard_PlaySound(std::string_view effectSound) override;
    void Hazard_QuestTracking(int value, common::Quest_Action action) override;
    void Hazard_ReportAchievement(std::string_view achievementId) override;

    // ---- helpers for the other parts ----
    // The run's HUD (looked up again when the one held is gone), or null.
    RunHud* Hud();
    // Places or hides the best-distance line and reports a new record when there is none.
    void PlaceTopScoreLine();
    // The distance label's text for a distance in metres.
    static std::string DistanceText(float metres);
    // The body material in use (the material name on charMesh), "" without a model.
    std::string BodyMaterial() const;

    // ---- timed sequences (started under these names) ----
    engine::Sequence GameStartCheck();
    engine::Sequence TerrainColliderOn();
    engine::Sequence SlowMotion();
    engine::Sequence EagleCarry();
    engine::Sequence HoleFall();
    engine::Sequence ContinuePanelOpen();
    engine::Sequence OutlineBlink();
    engine::Sequence MoveToNPC();

    // ---- delayed calls ----
    void NPCStartDelay();

private:
    void FindSceneParts();
    void SetProbes(bool landing, bool crash);
    void SetBodyMaterial(const std::string& material);
    void SetHudObject(engine::Handle<engine::Object> RunHud::*field, bool shown);
    void SetCoinLabel(int value);
    void SetDistanceLabel(float metres);
    void SpeedUp();
    void PlaySound(int effectSound);
    void DeathStart(std::string cause);
    // What a crash into a wall or an eagle shows and sounds: the effect, slow motion, the white
    // filter, the game-over camera, the quieter music and `sound`. Returns where it happened.
    glm::vec3 CrashEffects(int sound);
    int ThemeTopScore(int theme) const;

    engine::Handle<engine::Component> hudHandle_;
    RunHud* hud_ = nullptr;
    // The game manager the animals' speed level is read from every step (one per game).
    mutable engine::Handle<GameManager> gameManager_;
    bool foundParts_ = false;
    float shownMetres_ = -1.0f;  // the distance the label shows, -1 before the first write
};

}  // namespace game
