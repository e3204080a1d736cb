/*
 * Drives the rider through a run, from the opening jump over landings, glides and fevers to death,
 * continue and reset. FixedUpdate steps the height, vertical speed and direction through JumpArc
 * and writes the height to the character; jumps, glides and fevers work by setting those values
 * between steps. The four kinds of death meet in Continue, which leads to the continue panel or to
 * GameOver; a revival takes GameContinue and then GameContinue_Start, and GameReset brings the
 * lobby back. Putting on a character also changes the theme, and through it the map and the NPCs.
 * Scene parts are held by handles that are tested at use, so an absent part is skipped.
 */
#include "game/rider/CharacterController.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/render/MeshRenderer.h"
#include "game/data/ChaManager.h"
#include "game/data/RunTuning.h"
#include "game/data/Themes.h"
#include "game/data/Config.h"
#include "game/net/NetworkingManager.h"
#include "game/progress/QuestManager.h"
#include "game/rider/CharacterMove.h"
#include "game/rider/JumpArc.h"
#include "game/rider/JumpCalculator.h"
#include "game/rider/RiderLobby.h"
#include "game/rider/RiderTemplates.h"
#include "game/services/AdsManager.h"
#include "game/services/PlatformServices.h"
#include "game/shell/AudioPlayer.h"
#include "game/shell/GameManager.h"
#include "game/world/AnimationController.h"
#include "game/world/NPCMove.h"
#include "game/world/SpawnManager.h"
#include "game/world/hazards/Air_Obstacle.h"
#include "game/world/hazards/FixedSpring.h"
#include "game/world/hazards/ParticleEffect.h"
#include "game/world/mapCycle.h"

namespace game {

namespace {

using ES = AudioPlayer::EffectSound;

// Gives an empty handle both when the object is absent and when it lacks the component, so callers
// have one case to test when they use it.
template <class T>
engine::Handle<T> FindOn(engine::Engine& e, std::string_view name) {
    engine::Object* o = e.Find(name);
    if (o == nullptr) return {};
    T* c = o->GetComponent<T>();
    return c != nullptr ? c->template handleAs<T>() : engine::Handle<T>();
}

engine::Handle<engine::Object> FindObject(engine::Engine& e, std::string_view name) {
    engine::Object* o = e.Find(name);
    return o != nullptr ? o->handle() : engine::Handle<engine::Object>();
}

// Does nothing for an empty handle, which lets the callers switch optional scene parts without
// testing each one.
void SetActive(const engine::Handle<engine::Object>& h, bool active) {
    if (engine::Object* o = h.get()) o->SetActive(active);
}

User_Info& User() { return NetworkingManager::Instance().User(); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------------------------------

void CharacterController::FindSceneParts() {
    // Looks the parts up by name once, so the run code need not search. A name that is not found
    // leaves its handle empty, and the code using it then skips that part.
    engine::Engine& e = engine();
    csCharMove = FindOn<CharacterMove>(e, CharacterMove::kObjectName);
    Jump_Cal = FindOn<JumpCalculator>(e, JumpCalculator::kObjectName);
    audioMgr = FindOn<AudioPlayer>(e, AudioPlayer::kObjectName);
    csMap = FindOn<mapCycle>(e, mapCycle::kObjectName);
    csSpawn = FindOn<SpawnManager>(e, SpawnManager::kObjectName);
    successColliderObj = FindObject(e, "SuccessCollider");
    failColliderObj = FindObject(e, "FailCollider");
    circleCheckObj = FindObject(e, "CircleCheck");
    jumpLoc = FindObject(e, "Jump_Loc");
    terrainCollider = FindObject(e, "TerrainCollider");
    blobShadow = FindObject(e, "BlobShadowProjector");
    charCircleGuide = FindObject(e, "Character_Loc_Double");
    startNPC = FindObject(e, "NPC_Start");
    feverColl = FindObject(e, "FeverCollider");
    springGroup = FindObject(e, "SpringGroup");
    springObj = FindObject(e, "spring");
    if (engine::Object* spring = springObj.get()) {
        if (auto* anim = spring->GetComponent<AnimationController>()) springAnim = anim->handleAs<AnimationController>();
    }
    csAirObj = FindOn<Air_Obstacle>(e, Air_Obstacle::kObjectName);
    // An eagle object assigned beforehand is kept; otherwise it is the object that carries
    // Air_Obstacle. EagleCarry follows this object's position.
    if (!Air_Eagle) {
        if (Air_Obstacle* eagle = csAirObj.get()) Air_Eagle = eagle->object().handle();
    }
    foundParts_ = true;
}

// Takes the fever and speed-up values from the tuning and finds the scene parts. Start switches
// those parts off, so the lookup has to come first.
void CharacterController::Awake() {
    isGameStart = false;
    const RunTuning& tuning = RunTuning::Of(engine());
    feverMoveSpeed = tuning.FEVER_MOVE_SPEED;
    jumpHeight_FeverEnd = tuning.FEVER_END_JUMP;
    speedIncValue = tuning.SPEED_UP_STEP;
    engine().RegisterManager(this);
    FindSceneParts();
}

// Sets the lobby state: probes, shadow and run HUD off, the start prompt on. GameStartFunc turns
// on the probes and HUD groups that a run needs.
void CharacterController::Start() {
    SetActive(successColliderObj, false);
    SetActive(failColliderObj, false);
    SetActive(feverColl, false);
    SetActive(terrainCollider, false);
    SetActive(blobShadow, false);
    SetActive(circleCheckObj, false);
    // Drops the cached HUD so that the next Hud() call looks it up afresh.
    hudHandle_.reset();
    hud_ = nullptr;
    SetHudObject(&RunHud::coinGroup, false);
    SetHudObject(&RunHud::distanceGroup, false);
    SetHudObject(&RunHud::pauseBtn, false);
    SetHudObject(&RunHud::feverGaugePanel, false);

    isGameStartReady = true;
    if (RunHud* hud = Hud()) hud->TapToStart_OnOff(true);

    SetCoinLabel(User().User_Gold());
    if (RunHud* hud = Hud()) {
        if (engine::ui::Label* l = hud->resultGetCoinLbl.get()) l->text("");
    }

    // The shape of the normal jump comes from Config, while the fever values were taken from
    // RunTuning in Awake. ArcShape passes the up, down, slow and glide speeds on to each step.
    Config& config = Config::ins();
    jumpHeight = config.PLAYER_JUMP_HEIGHT;
    jump_accell_up = config.PLAYER_JUMP_UP_SPEED;
    jump_accell_down = config.PLAYER_JUMP_DOWN_SPEED;
    jump_accell_slow = config.PLAYER_JUMP_MAX_HEIGHT_SPEED;
    jump_glide = config.PLAYER_GLIDE_DOWN_SPEED;

    moveSpeed_forward = baseMoveSpeed;
    GameManager::Instance().Increased_speed_level = 0;
    totalJumpCount = 0;

    // Cleared first so that a second Start does not list the springs twice. GameReset goes through
    // this list to put their animators back.
    goldSpringScpt.clear();
    if (engine::Object* group = goldSpringGroup.get()) {
        for (FixedSpring* spring : group->GetComponentsInChildren<FixedSpring>(true)) {
            goldSpringScpt.push_back(spring->handleAs<FixedSpring>());
        }
    }
}

void CharacterController::FixedUpdate() {
    // Both flags matter: a death clears isRun while a continue is still possible, and isGameOver
    // is set once the run is finally over. Either one freezes the arc and the distance.
    if (isGameOver || !isRun) return;
    JumpProcess();
    engine::Transform* t = charTrans();
    if (t == nullptr) return;
    glm::vec3 p = t->position();
    // Only the height is replaced, and `y` is the authority for it. Any other code that moves the
    // character vertically is overruled at the next step while the run is on.
    p.y = y;
    t->SetPosition(p);
    // Rounds to whole metres, with halves going to the even number in the default rounding mode:
    // 2.5 gives 2 and 3.5 gives 4. Whole values also make the exact float comparison below
    // dependable.
    const float metres = std::nearbyint(t->localPosition().z * kMetresPerUnit);
    moveDistance = metres;
    // The label is written only when its text would change.
    if (metres != shownMetres_) {
        // GameStartFunc and GameReset set shownMetres_ to -1, so a distance of 0 counts as a
        // change and the label is written at the first step.
        shownMetres_ = metres;
        SetDistanceLabel(metres);
    }
}

void CharacterController::Update() {}

// Runs a method by its name. The methods given to Invoke in this class, NPCStartDelay and
// GameOverPanel, have their entries here, so a renamed method needs its string changed in both
// places.
bool CharacterController::CallMethod(std::string_view name) {
    static const engine::MethodTable<CharacterController> table{
        {"NPCStartDelay", &CharacterController::NPCStartDelay},
        {"GameOverPanel", &CharacterController::GameOverPanel},
        {"GameStartFunc", &CharacterController::GameStartFunc},
        {"GameReset", &CharacterController::GameReset},
        {"Temp_ResetTutoPrefs", &CharacterController::Temp_ResetTutoPrefs},
        {"Test_RandomEffect", &CharacterController::Test_RandomEffect},
        {"StartGlide", &CharacterController::StartGlide},
        {"StopGlide", &CharacterController::StopGlide},
        {"AfterMoveToNPC", &CharacterController::AfterMoveToNPC},
        {"GameStartCheck", &CharacterController::GameStartCheck},
        {"TerrainColliderOn", &CharacterController::TerrainColliderOn},
        {"SlowMotion", &CharacterController::SlowMotion},
        {"EagleCarry", &CharacterController::EagleCarry},
        {"HoleFall", &CharacterController::HoleFall},
        {"ContinuePanelOpen", &CharacterController::ContinuePanelOpen},
        {"OutlineBlink", &CharacterController::OutlineBlink},
        {"MoveToNPC", &CharacterController::MoveToNPC},
    };
    // The class's own table is asked first and the base class only for a name it lacks; the result
    // is false when neither knows it.
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

// A snapshot for the moment of the call. The two pointers are not owned and may be null, so a
// caller should ask again rather than keep the view.
RunView CharacterController::View() const {
    RunView v;
    v.isFeverOn = isFeverOn;
    v.isCollEagle = isCollEagle;
    v.getCoinCount = getCoinCount;
    v.moveDistance = moveDistance;
    v.perfectIcon = perfectIcon.get();
    v.charTrans = charTrans();
    return v;
}

int CharacterController::Increased_speed_level() const {
    GameManager* gm = gameManager_.get();
    if (gm == nullptr) {
        // Taken on the first call and again whenever the cached handle has gone empty; otherwise
        // the singleton is not asked.
        gm = &GameManager::Instance();
        gameManager_ = gm->handleAs<GameManager>();
    }
    return gm->Increased_speed_level;
}

// ---------------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------------

RunHud* CharacterController::Hud() {
    // The raw pointer is used only while the handle beside it still resolves, so a destroyed HUD
    // leads to a new lookup instead of a dangling pointer.
    if (hud_ != nullptr && hudHandle_) return hud_;
    hud_ = nullptr;
    hudHandle_.reset();
    if (RunHud* hud = RunHud::Find(engine())) {
        // RunHud itself gives no handle, so its lifetime is watched through the component that
        // implements it. A HUD that is no component is not cached, and the result is null.
        if (auto* c = dynamic_cast<engine::Component*>(hud)) {
            hud_ = hud;
            hudHandle_ = c->handle();
        }
    }
    return hud_;
}

// Takes a pointer to member, so the caller can name a HUD part before it is known whether there is
// a HUD; the part is read only after that test.
void CharacterController::SetHudObject(engine::Handle<engine::Object> RunHud::*field, bool shown) {
    if (RunHud* hud = Hud()) SetActive(hud->*field, shown);
}

void CharacterController::SetCoinLabel(int value) {
    if (RunHud* hud = Hud()) {
        if (engine::ui::Label* l = hud->coinLbl.get()) l->text(std::to_string(value));
    }
}

std::string CharacterController::DistanceText(float metres) {
    // The cast cuts off any fraction, so 123.9 would read "123 m"; FixedUpdate passes metres that
    // are already rounded.
    return std::to_string(static_cast<long long>(metres)) + " m";
}

void CharacterController::SetDistanceLabel(float metres) {
    if (RunHud* hud = Hud()) {
        if (engine::ui::Label* l = hud->distanceLbl.get()) l->text(DistanceText(metres));
    }
}

// `effectSound` is the numeric value of an AudioPlayer::EffectSound. The singleton stands in when
// the scene lookup found no player.
void CharacterController::PlaySound(int effectSound) {
    AudioPlayer* audio = audioMgr.get();
    if (audio == nullptr) audio = &AudioPlayer::Instance();
    audio->PlayAudio_EffectSound(static_cast<ES>(effectSound));
}

// `landing` is applied as given, while `crash` is only a request that the tuning can refuse.
// Resuming after a fever or a continue goes through here, so the switched-off probe stays off then
// too.
void CharacterController::SetProbes(bool landing, bool crash) {
    SetActive(successColliderObj, landing);
    // With the crash probe switched off in the tuning, the character cannot crash for the whole run.
    const bool crashInUse = crash && static_cast<bool>(Config::ins().USE_PLAYER_FAIL_COLLIDER);
    SetActive(failColliderObj, crashInUse);
}

void CharacterController::SetBodyMaterial(const std::string& material) {
    if (engine::render::MeshRenderer* mesh = charMesh.get()) mesh->material = material;
}

std::string CharacterController::BodyMaterial() const {
    const engine::render::MeshRenderer* mesh = charMesh.get();
    return mesh != nullptr ? mesh->material : std::string();
}

int CharacterController::ThemeTopScore(int theme) const { return User().Top_Score_Of(theme); }

void CharacterController::PlaceTopScoreLine() {
    // Without an earlier record there is nothing to pass: the line is hidden and the HUD is told
    // of the new record straight away.
    if (topScore.get() == 0.0f) {
        SetActive(topScoreLine, false);
        if (RunHud* hud = Hud()) hud->NewRecord();
        return;
    }
    if (engine::Object* line = topScoreLine.get()) {
        line->SetActive(true);
        // A record of 100 puts the line at z = 100 * 5 + 15 = 515.
        line->transform().SetPosition(glm::vec3(0.0f, 0.1f, topScore.get() * 5.0f + 15.0f));
    }
}

// ---------------------------------------------------------------------------------------------------
// Scene-ready chain and run start
// ---------------------------------------------------------------------------------------------------

void CharacterController::After_NPC_InitFinish() {
    // Works as a pair: NPCStartDelay raises isGameStart after 0.1 s, and GameStartCheck waits for
    // that flag. The stop before the start keeps a repeated call from leaving two checks running.
    Invoke("NPCStartDelay", 0.1);
    StopSequence("GameStartCheck");
    StartSequence("GameStartCheck", GameStartCheck());
}

void CharacterController::NPCStartDelay() {
    isGameStart = true;
    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_Init_Wait();
}

engine::Sequence CharacterController::GameStartCheck() {
    for (;;) {
        co_await engine::NextPhysicsStep();
        // Polls once per physics step until NPCStartDelay has raised the flag, then switches the
        // spring group's collider off once and ends.
        if (!isGameStart) continue;
        if (engine::Object* group = springGroup.get()) {
            if (engine::Transform* c = group->transform().Find("Collider")) c->object().SetActive(false);
        }
        co_return;
    }
}

// Turns the waiting lobby into a run: the opening jump is set up first, then the HUD, the probes,
// the spawner and the map follow.
void CharacterController::GameStartFunc() {
    RunHud* hud = Hud();
    if (hud != nullptr) hud->TapToStart_OnOff(false);
    GameManager::Instance().SetState(GameState::Run);
    if (auto* prefs = engine().TryService<engine::Prefs>()) prefs->AddToCounter("Play_Count");

    // Cleared ahead of the opening jump because DoJumpNPC raises isJumpNpc again, and StartGlide
    // refuses to work without it.
    isJumpNpc = false;
    isGlide = false;
    isMaxHeight = false;
    isJump = true;
    lastDeathCause.clear();
    shownMetres_ = -1.0f;

    // Sets height, speed and direction before isRun lets FixedUpdate step them.
    DoJumpNPC(kOpeningJumpId, false);
    isRun = true;

    SetHudObject(&RunHud::pauseBtn, true);
    SetHudObject(&RunHud::coinGroup, true);
    SetHudObject(&RunHud::distanceGroup, true);
    SetHudObject(&RunHud::feverGaugePanel, true);

    SetActive(successColliderObj, true);
    SetActive(failColliderObj, true);
    // Ends in the same state as SetProbes(true, true): the crash probe stays off for the run when
    // the tuning says so.
    if (!Config::ins().USE_PLAYER_FAIL_COLLIDER) SetActive(failColliderObj, false);
    SetActive(charNewRecordCheckColl, true);

    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_Init_Ingame();

    const User_Info& user = User();
    if (hud != nullptr) {
        if (engine::ui::Button* b = hud->continueBtnSprite.get()) {
            // Restart() equal to 1 selects the picture without ads; any other value selects the
            // one with ads.
            b->normalSprite(user.Restart() == 1 ? hud->continueBtn_NoAds : hud->continueBtn_Ads);
        }
    }

    if (AnimationController* anim = springAnim.get()) anim->SetBool("isStart", true);
    StartSequence("TerrainColliderOn", TerrainColliderOn());

    if (mapCycle* map = csMap.get()) map->GameStart_Map();
    if (TailRotate* rot = tailMagicComponent.get()) rot->SetEnabled(true);

    // The gold owned at the start is the base that GetCoin adds to: with 250 owned and 3 collected
    // the label shows 253.
    beforeCoinCount = user.User_Gold();
    SetCoinLabel(beforeCoinCount);
    if (user.Gold_buffed() && hud != nullptr) hud->ON_GoldBuff();
}

engine::Sequence CharacterController::TerrainColliderOn() {
    // The wait is in game time, so a pause, which sets the time scale to 0, holds it back as well.
    co_await engine::WaitForSeconds(0.5);
    SetActive(terrainCollider, true);
}

// ---------------------------------------------------------------------------------------------------
// Landings, speed-up, coins
// ---------------------------------------------------------------------------------------------------

void CharacterController::CharPlayJumpAnim() {
    engine::Random* random = engine().TryService<engine::Random>();
    // The upper bound is excluded, so the trigger is isJump1, isJump2 or isJump3. Without a random
    // service it is isJump1.
    const int n = random != nullptr ? random->Range(1, 4) : 1;
    if (AnimationController* anim = charAnim.get()) anim->SetTrigger("isJump" + std::to_string(n));
}

// Begins a new rise, for a landing on an NPC as well as for the three special ids. Those ids
// differ in start height, launch speed and what is counted; isPerfect has an effect for ordinary
// landings only.
void CharacterController::DoJumpNPC(int NPC_ID, bool isPerfect) {
    CharPlayJumpAnim();
    isFeverEnd = false;

    direction = kRising;
    // The opening jump and the continue drop set the height themselves. The other cases keep the
    // present `y`, so the rise begins where the character is.
    switch (NPC_ID) {
        case kOpeningJumpId:
            y = 1.41f;
            gravity = jumpHeight;
            break;
        // Leaves early on purpose of the flow: a revival adds no jump, plays no jump sound and
        // reports nothing to the quests, and the glide and double-jump flags stay as they were.
        case kContinueDropId:
            y = RunTuning::Of(engine()).CONTINUE_DROP_HEIGHT;
            gravity = jumpHeight;
            if (JumpCalculator* calc = Jump_Cal.get()) calc->Set_Jump_Loc();
            return;
        case kFeverEndJumpId:
            gravity = jumpHeight_FeverEnd;
            isFeverEnd = true;
            break;
        default:
            gravity = jumpHeight;
            break;
    }

    if (JumpCalculator* calc = Jump_Cal.get()) {
        if (isFeverEnd) {
            calc->Set_Jump_Loc_Fever();
        } else {
            calc->Set_Jump_Loc();
        }
    }

    // Raises what the new jump allows and clears what the last one used up, so a glide and a
    // double jump are available again. isCollNPC stays up until JumpProcess sees the top of the
    // arc.
    isJumpNpc = true;
    isMaxHeight = false;
    isUseDoubleJump = false;
    isGlide = false;
    isUseGlide = false;
    isCollNPC = true;

    // The opening and fever-end jumps are not landings, so they add nothing to the jump, eagle or
    // perfect counts and play the plain jump sound.
    const bool special = NPC_ID == kOpeningJumpId || NPC_ID == kFeverEndJumpId;
    int sound = static_cast<int>(ES::Jump);
    if (!special) {
        totalJumpCount += 1;
        birdSpawnJumpCount += 1;
        if (isPerfect) {
            ++perfectJumpCount;
            feverJumpCount += 1;
            if (RunHud* hud = Hud()) hud->Fever_GaugeUp();
            // Counts perfect landings since the last Jump_fever sound. An ordinary landing in
            // between does not clear the count, so they need not come in a row.
            if (feverJumpCount >= kFeverSoundEvery) {
                sound = static_cast<int>(ES::Jump_fever);
                feverJumpCount = 0;
            } else {
                sound = static_cast<int>(ES::Jump_perfect);
            }
        }
    }
    PlaySound(sound);

    // Reached by the opening and fever-end jumps too, with their special ids; only the continue
    // drop has returned before this.
    QuestManager& quests = QuestManager::Instance();
    quests.Quest_Tracking(NPC_ID, ChaManager::Instance().Current_Theme_ID, Quest_Action::NPC_Hit_Theme);
    quests.Quest_Tracking(NPC_ID, Quest_Action::NPC_Hit);

    // Speeds up at 5, 10, 15 and so on. The opening jump passes this test with a count of 0, which
    // SpeedUp turns away. A fever-end jump adds no count itself but is tested, so a FeverOn that
    // took the count from 9 to 10 gets its speed-up here.
    if (totalJumpCount % 5 == 0) SpeedUp();

    // The count goes on rising while isSpawnBirdLand is false, and the test is >=, so an overdue
    // eagle is called at the first jump after the flag comes on.
    if (birdSpawnJumpCount >= birdSpawnNeedCount && isSpawnBirdLand) {
        if (Air_Obstacle* eagle = csAirObj.get()) eagle->Call_Eagle();
        birdSpawnJumpCount = 0;
    }

    if (isUseSlowMotion) isSlow = false;
}

void CharacterController::SpeedUp() {
    if (totalJumpCount == 0) return;
    speedUpCount += 1;
    // With a maximum of 10 the eleventh call and later ones change nothing, though speedUpCount
    // goes on counting until GameReset.
    if (speedUpCount > RunTuning::Of(engine()).SPEED_UP_MAX) return;
    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_SpeedUp();
    // The spawner, the shared level and the forward speed move together. One changed alone would
    // put the others out of step with it.
    GameManager::Instance().Increased_speed_level += 1;
    moveSpeed_forward += speedIncValue;
}

// A gold buff doubles the coins but not the quest report, which is made once per call: a coin of
// value 1 adds 2 and is still one report. Only the run's totals and the label change here, not the
// account's gold.
void CharacterController::GetCoin(int value) {
    PlaySound(static_cast<int>(ES::GetCoin));
    getCoinCount += value * (User().Gold_buffed() ? 2 : 1);
    QuestManager::Instance().Quest_Tracking(300001, Quest_Action::Get_Coin);
    totalCoinCount = beforeCoinCount + getCoinCount;
    SetCoinLabel(totalCoinCount);
}

// ---------------------------------------------------------------------------------------------------
// Pause
// ---------------------------------------------------------------------------------------------------

void CharacterController::Game_Pause() {
    GameManager::Instance().SetState(GameState::Paused);
    isPause = true;
    AudioPlayer::Instance().PauseAudio_BGM();
    // Stops game time while isRun stays true, so resuming needs no new start of the arc;
    // Game_Pause_Start sets the scale back to 1.
    engine().SetTimeScale(0.0);
}

void CharacterController::Game_Pause_Start() {
    GameManager::Instance().SetState(GameState::Run);
    engine().SetTimeScale(1.0);
    AudioPlayer::Instance().PlayAudio_BGM();
    isPause = false;
}

// ---------------------------------------------------------------------------------------------------
// Character, tail effect and theme
// ---------------------------------------------------------------------------------------------------

void CharacterController::InitSetting(int _characterID) {
    // Marks the first set-up. The flag is used up in NPC_Change, at the end of the chain from
    // Character_Change through Map_Change, where it selects the spawner's initial setting over a
    // theme change.
    isInit = true;
    ChaManager::Instance().Current_Cha_ID = _characterID;
    Character_Change(_characterID);
}

void CharacterController::InitSetting_Tail(int _tailID) {
    ChaManager::Instance().Current_Tail_ID = _tailID;
    TailEffect_Change(_tailID);
}

// Swaps the model under `character`, saves the choice in the preferences and moves the game to the
// character's theme. An id that is already on, or that has no record, leaves everything as it is.
void CharacterController::Character_Change(int _characterID) {
    if (_characterID == currCharacterID) return;
    ChaManager& cha = ChaManager::Instance();
    const Cha_Info* entry = cha.Find_Cha(_characterID);
    engine::Engine& e = engine();
    if (entry == nullptr) {
        // Nothing can be put on: the current model stays.
        e.log().Error("Character_Change: no character with id " + std::to_string(_characterID));
        return;
    }
    if (engine::Object* old = chaModel.get()) e.Destroy(old);
    // The handles are emptied along with the old model, so a new model that lacks an animator or a
    // mesh leaves them empty instead of pointing at the old parts.
    chaModel.reset();
    charAnim.reset();
    charMesh.reset();
    currCharacterID = _characterID;
    cha.Current_Cha_ID = _characterID;
    if (auto* prefs = e.TryService<engine::Prefs>()) prefs->SetInt("selectChar", _characterID);

    const engine::Object* templ = RiderTemplates::Of(e).LoadModel(entry->Cha_Modelname, _characterID);
    engine::Object* parent = character.get();
    engine::Object* model = e.Instantiate(*templ, parent);
    // Landings and crashes are sensed by the separate probe objects, so the model's own box is
    // switched off.
    if (auto* box = model->GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
    model->transform().SetLocalPosition(glm::vec3(0.0f));
    // glm::quat takes w first, so this is the identity: the model sits on its parent without an
    // offset or turn of its own.
    model->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    model->SetLayerRecursively(0);

    if (auto* anim = model->GetComponent<AnimationController>()) charAnim = anim->handleAs<AnimationController>();
    engine::Transform* meshHolder = nullptr;
    // Models 0 and 1 carry the mesh on their first child, the rest on the first child of that
    // child. A model built otherwise gets no charMesh, and the material changes then pass it by.
    if (_characterID == 0 || _characterID == 1) {
        if (model->transform().childCount() > 0) meshHolder = model->transform().GetChild(0);
    } else if (model->transform().childCount() > 0) {
        engine::Transform* c0 = model->transform().GetChild(0);
        if (c0->childCount() > 0) meshHolder = c0->GetChild(0);
    }
    if (meshHolder != nullptr) {
        if (auto* mesh = meshHolder->object().GetComponent<engine::render::MeshRenderer>()) {
            charMesh = mesh->handleAs<engine::render::MeshRenderer>();
            // A change made during a fever or while invincible keeps the white outline, as the new
            // model would otherwise show the default look.
            mesh->material = isInvin || isFeverOn ? char_WhiteOutlineMat : char_DefaultMat;
        }
    }
    chaModel = model->handle();
    // Comes last, when the model is in place; it returns at once if the character belongs to the
    // current theme.
    Map_Change(entry->Cha_Theme);
}

void CharacterController::TailEffect_Change(int _tailID) {
    if (_tailID == currTailID) return;
    ChaManager& cha = ChaManager::Instance();
    const Tail_Info* entry = cha.Find_Tail(_tailID);
    engine::Engine& e = engine();
    if (entry == nullptr) {
        e.log().Error("TailEffect_Change: no tail effect with id " + std::to_string(_tailID));
        return;
    }
    // The old effect goes together with both handles, so a new effect without a TailRotate leaves
    // tailMagicComponent empty.
    if (engine::Object* old = tailEffect.get()) e.Destroy(old);
    tailEffect.reset();
    tailMagicComponent.reset();
    currTailID = _tailID;
    cha.Current_Tail_ID = _tailID;
    if (auto* prefs = e.TryService<engine::Prefs>()) prefs->SetInt("selectTail", _tailID);

    const engine::Object* templ = RiderTemplates::Of(e).LoadTail(entry->Tail_Modelname);
    engine::Object* effect = e.Instantiate(*templ, character.get());
    effect->transform().SetLocalPosition(glm::vec3(0.0f, 0.45f, 0.0f));
    effect->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (auto* rot = effect->GetComponent<TailRotate>()) {
        tailMagicComponent = rot->handleAs<TailRotate>();
        // The turning waits for the run: GameStartFunc and GameContinue_Start switch it on, and
        // Collision switches it off.
        rot->SetEnabled(false);
    }
    tailEffect = effect->handle();
}

void CharacterController::Map_Change(int _themeID) {
    // Two characters of one theme share its map, NPCs and record, so nothing is reloaded between
    // them.
    if (_themeID == currThemeID) return;
    currThemeID = _themeID;
    AudioPlayer::Instance().ThemeChange_AudioList(_themeID);
    ChaManager::Instance().Current_Theme_ID = _themeID;
    // The theme's eagle pace; a theme without a record keeps the current count.
    if (const int need = Themes::Of(engine()).Get(_themeID).birdSpawnNeedCount; need > 0) birdSpawnNeedCount = need;
    // Must precede PlaceTopScoreLine, which reads topScore to place or hide the line.
    topScore = static_cast<float>(ThemeTopScore(_themeID));
    PlaceTopScoreLine();
    if (mapCycle* map = csMap.get()) map->Map_Change(_themeID);
    NPC_Change(_themeID);
}

void CharacterController::NPC_Change(int _themeID) {
    SpawnManager* spawn = csSpawn.get();
    // Without a spawner isInit stays raised, so the initial setting is still due at a later theme
    // change.
    if (spawn == nullptr) return;
    // Themes 1 to 4 use entries 0 to 3. Any other id leaves the spawner with the Stage_Info it
    // had.
    if (_themeID >= 1 && _themeID <= 4) spawn->Stage_Info = Theme_NPC[static_cast<std::size_t>(_themeID - 1)];
    if (isInit) {
        spawn->NPC_InitSetting();
        isInit = false;
    } else {
        spawn->NPC_ThemeChange();
    }
}

void CharacterController::PauseOverSlideSetting() {
    if (mapCycle* map = csMap.get()) map->PauseOverMap_Slide();
}

// ---------------------------------------------------------------------------------------------------
// Tutorials
// ---------------------------------------------------------------------------------------------------

namespace {

void CallTutorial(engine::Engine& e, int num) {
    if (RunTutorial* tuto = RunTutorial::Find(e)) {
        tuto->isLobby = false;
        tuto->CallTutorial(num);
    }
}

void SetLobbyCanvas(engine::Engine& e, bool shown) {
    if (RiderLobby* lobby = RiderLobby::Find(e)) lobby->SetLobbyCanvas(shown);
}

}  // namespace

void CharacterController::Tuto_DragOpen() {
    // Hides the start prompt and the lobby while the tutorial is up; Tuto_DragTerrainFeverClose
    // shows both again.
    if (RunHud* hud = Hud()) hud->TapToStart_OnOff(false);
    SetLobbyCanvas(engine(), false);
    CallTutorial(engine(), 0);
}

void CharacterController::Tuto_LionEatOpen() {
    // Noted before the tutorial opens; GameReset lowers this flag and the eagle's for the next
    // run.
    isCallLionTuto = true;
    CallTutorial(engine(), 3);
}

void CharacterController::Tuto_CollEagleOpen() {
    isCallEagleTuto = true;
    CallTutorial(engine(), 4);
}

void CharacterController::Tuto_WindEffect() {
    isCallWindEffectTuto = true;
    CallTutorial(engine(), 5);
}

void CharacterController::Tuto_DragTerrainFeverClose() {
    if (RunHud* hud = Hud()) hud->TapToStart_OnOff(true);
    SetLobbyCanvas(engine(), true);
}

void CharacterController::Temp_ResetTutoPrefs() {
    auto* prefs = engine().TryService<engine::Prefs>();
    if (prefs == nullptr) return;
    for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
        if (prefs->HasKey(key)) prefs->DeleteKey(key);
    }
}

// Shows a random tail effect and aura without recording them: currTailID, the manager's id and the
// saved preference keep the tail chosen before.
void CharacterController::Test_RandomEffect() {
    static constexpr const char* kEffects[17] = {
        "tail_dust",   "tail_rainbow", "tail_stars",  "tail_leaves", "tail_snow",   "tail_embers",
        "tail_bubbles", "tail_hearts", "tail_thunder", "tail_feathers", "tail_smoke", "tail_petals",
        "tail_sparks", "tail_comet",   "tail_aurora", "tail_confetti", "tail_flames"};
    engine::Engine& e = engine();
    engine::Random* random = e.TryService<engine::Random>();
    // The upper bound is excluded, so the pick runs from 0 to 16 and matches the 17 names; without
    // a random service it is the first.
    const int pick = random != nullptr ? random->Range(0, 17) : 0;
    if (engine::Object* old = tailEffect.get()) e.Destroy(old);
    tailMagicComponent.reset();
    engine::Object* effect = e.Instantiate(*RiderTemplates::Of(e).LoadTail(kEffects[pick]), character.get());
    effect->transform().SetLocalPosition(glm::vec3(0.0f, 0.45f, 0.0f));
    effect->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (auto* rot = effect->GetComponent<TailRotate>()) {
        tailMagicComponent = rot->handleAs<TailRotate>();
        rot->SetEnabled(false);
    }
    tailEffect = effect->handle();
    // All auras go off before one is picked, so at most one is left showing.
    for (auto& aura : tempAura) SetActive(aura, false);
    if (!tempAura.empty()) {
        const int a = random != nullptr ? random->Range(0, static_cast<int>(tempAura.size())) : 0;
        SetActive(tempAura[static_cast<std::size_t>(a)], true);
    }
}

// ---------------------------------------------------------------------------------------------------
// The jump arc
// ---------------------------------------------------------------------------------------------------

void CharacterController::JumpProcess() {
    // Leaving the rise ends the invincibility that a fever's end gives.
    if (direction == kFalling && isInvin) {
        // A revival raises isInvin as well, and that protection ends here in the same way.
        isInvin = false;
        SetBodyMaterial(char_DefaultMat);
    }
    // The arc works on plain copies of the wrapped fields. All three results must be written back,
    // as the next step goes on from them.
    JumpArc arc{y.get(), gravity.get(), direction.get()};
    const JumpArc::Events ev = arc.Step(ArcShape());
    y = arc.y;
    gravity = arc.gravity;
    direction = arc.direction;
    if (ev.reachedTop) {
        // At the top the landing that began this rise is over, so isCollNPC is lowered.
        // endedDouble tells the top of a double jump from that of a first one.
        isMaxHeight = true;
        isCollNPC = false;
        if (ev.endedDouble) isUsingDouble = false;
    }
}

JumpArc::Shape CharacterController::ArcShape() const {
    // Built anew for each step, so a changed field takes effect at the next one.
    JumpArc::Shape s;
    s.base = y_base.get();
    s.up = jump_accell_up.get();
    s.down = jump_accell_down.get();
    s.slow = jump_accell_slow.get();
    s.changeLine = jumpDirectionChangeLine.get();
    s.glide = jump_glide.get();
    s.fastDown = jump_fastDown.get();
    s.fastGlide = jump_fastGlide.get();
    return s;
}

// Rises again from the present height with the full launch speed. isUsingDouble lasts until the
// top of this rise, while isUseDoubleJump stays up until the next landing clears it, marking the
// double jump as spent.
void CharacterController::DoubleJump() {
    isUsingDouble = true;
    isUseDoubleJump = true;
    CharPlayJumpAnim();
    PlaySound(static_cast<int>(ES::Jump));
    gravity = jumpHeight;
    direction = kDoubleRising;
    if (ParticleEffect* fx = landingEffect_old.get()) fx->Play();
    if (JumpCalculator* calc = Jump_Cal.get()) calc->Set_Jump_Loc();
}

void CharacterController::StartGlide() {
    // A glide needs a jump begun by DoJumpNPC, which raises isJumpNpc, and a run that is not over.
    if (!isJumpNpc || isGameOver) return;
    // Drops whatever vertical speed is left, so a glide begun during the rise ends that rise at
    // once.
    gravity = 0.0f;
    direction = kGliding;
    isGlide = true;
    isUseGlide = true;
    isMaxHeight = false;
    SetActive(circleCheckObj, true);
    if (isUseSlowMotion) isSlow = true;
}

void CharacterController::StopGlide() {
    // With a target in reach the character is drawn to it by MoveToNPC; otherwise letting go turns
    // the glide into the fast drop.
    if (isMoveToEnable) {
        isMoveToNPC = true;
        StartSequence("MoveToNPC", MoveToNPC());
    } else {
        direction = kFastDrop;
    }
    SetActive(circleCheckObj, false);
    isGlide = false;
    if (isUseSlowMotion) isSlow = false;
}

engine::Sequence CharacterController::MoveToNPC() {
    for (;;) {
        // Arriving does not end the sequence: it holds the character on targetNpcPos until
        // AfterMoveToNPC lowers the flag.
        if (!isMoveToNPC) {
            engine().log().Info("!isMoveToNPC");
            co_return;
        }
        if (engine::Transform* t = charTrans()) {
            const glm::vec3 p = t->position();
            const glm::vec3 to = targetNpcPos - p;
            const float dist = glm::length(to);
            // At most 40 units a second: a frame of 1/60 s allows about 0.67, so a target 2 units
            // away is reached in three steps or so.
            const float maxStep = 40.0f * static_cast<float>(engine().time().deltaTime);
            // Within one step's reach the position is set to the target itself, which prevents
            // overshooting and keeps a zero distance away from the division.
            t->SetPosition(dist <= maxStep || dist == 0.0f ? targetNpcPos : p + to * (maxStep / dist));
        }
        co_await engine::NextFrame();
    }
}

void CharacterController::AfterMoveToNPC() {
    engine().log().Info("After Move To NPC Func");
    // MoveToNPC sees the lowered flag when it next resumes, and ends there.
    isMoveToNPC = false;
    isRun = true;
}

// ---------------------------------------------------------------------------------------------------
// Fever
// ---------------------------------------------------------------------------------------------------

void CharacterController::FeverReady() { isFeverReady = true; }

// Puts the rider on the given NPC: fixed height, fever speed, a wider or narrower side limit as
// CharacterMove defines it, and the fever collider in place of the two probes. FeverEnd undoes
// these again.
void CharacterController::FeverOn(NPCMove& _nm, engine::Transform& npcTrans) {
    PlaySound(static_cast<int>(ES::Fever));
    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_Fever_Start();

    // Kept so that FeverEnd can tell the same NPC that the ride is over.
    nm = _nm.handleAs<NPCMove>();
    CharacterMove* move = csCharMove.get();
    if (move != nullptr) move->feverNPCTrans = npcTrans.object().handle();
    if (AnimationController* anim = charAnim.get()) anim->SetTrigger("isFever");

    isFeverReady = false;
    isFeverOn = true;
    isCollNPC = false;
    ++feverCount;

    SetActive(jumpLoc, false);
    if (move != nullptr) move->limitXPos = CharacterMove::kFeverLimitX;

    direction = kRidingFever;
    y = _nm.ridePos;

    // The normal speed is saved before it is overwritten. A second call before FeverEnd would save
    // the fever speed instead.
    tempMoveSpeed = moveSpeed_forward.get();
    moveSpeed_forward = feverMoveSpeed.get();

    _nm.NPC_FeverOn();
    // The catch counts as a jump, but the test for every fifth one waits until the fever-end jump
    // runs DoJumpNPC.
    totalJumpCount += 1;

    SetBodyMaterial(char_WhiteOutlineMat);
    // Stopped first, so that two blinks never set the outline's alpha in turn.
    StopSequence("OutlineBlink");
    StartSequence("OutlineBlink", OutlineBlink());

    SetActive(feverEffect, true);
    SetActive(successColliderObj, false);
    SetActive(failColliderObj, false);
    SetActive(feverColl, true);

    if (RunHud* hud = Hud()) hud->Fever_FeverStart();
    QuestManager::Instance().Quest_Tracking(400001, Quest_Action::Get_Fever);
}

void CharacterController::FeverOn_NPCColl() {
    PlaySound(static_cast<int>(ES::Fever_crash));
    isCollNPC = false;
}

void CharacterController::FeverEnd() {
    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_Fever_End();
    // Has to run before the speed is restored, since SpeedUp adds its step to the current forward
    // speed.
    DoJumpNPC(kFeverEndJumpId, false);
    if (NPCMove* ridden = nm.get()) ridden->NPC_FeverOff();
    // Back to the speed from before fever, plus the speed-up the fever-end jump may just have
    // brought (its landing count test runs while the fever speed is still on).
    moveSpeed_forward = tempMoveSpeed.get() + (moveSpeed_forward.get() - feverMoveSpeed.get());
    if (CharacterMove* move = csCharMove.get()) move->limitXPos = CharacterMove::kNormalLimitX;

    SetBodyMaterial(char_DefaultMat);
    StopSequence("OutlineBlink");
    SetActive(feverEffect, false);

    SetProbes(true, true);
    SetActive(feverColl, false);

    isFeverOn = false;
    // Covers the rise that has just begun; JumpProcess ends it, and brings back the default
    // material, once the character falls.
    isInvin = true;
    SetBodyMaterial(char_WhiteOutlineMat);
    if (engine::render::MeshRenderer* mesh = charMesh.get()) {
        // The blink may have been stopped at any alpha, so the outline is set back to full.
        mesh->SetColor(kOutlineColorProperty, engine::render::Color(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

engine::Sequence CharacterController::OutlineBlink() {
    float alpha = 255.0f;
    // Ten down per frame: 255 reaches 5 after 25 frames and is clamped to 0 on the 26th, then
    // climbs back in another 26. The pace follows the frame rate, at 60 frames a second a little
    // under a second for a full cycle.
    float step = -10.0f;
    auto apply = [this](float a) {
        if (engine::render::MeshRenderer* mesh = charMesh.get()) {
            const float byte = std::floor(a);
            mesh->SetColor(kOutlineColorProperty, engine::render::Color(1.0f, 1.0f, 1.0f, byte / 255.0f));
        }
    };
    apply(alpha);
    for (;;) {
        co_await engine::NextFrame();
        // A death or a reset lowers isRun, and the blink ends by itself at the next frame.
        if (!isRun) co_return;
        alpha += step;
        if (alpha <= 0.0f) {
            alpha = 0.0f;
            step = 10.0f;
        } else if (alpha >= 255.0f) {
            alpha = 255.0f;
            step = -10.0f;
        }
        apply(alpha);
    }
}

// ---------------------------------------------------------------------------------------------------
// Deaths
// ---------------------------------------------------------------------------------------------------

void CharacterController::DeathStart(std::string cause) { lastDeathCause = std::move(cause); }

// The part shared by Collision and CollisionBird: burst, frozen animation, slow motion, camera and
// sound. Returns where the character was, which the callers keep as deathPos for a revival.
glm::vec3 CharacterController::CrashEffects(int sound) {
    engine::Engine& e = engine();
    engine::Transform* t = charTrans();
    const glm::vec3 at = t != nullptr ? t->position() : glm::vec3(0.0f);
    // A template set on the controller goes before the common one.
    const engine::Object* effectTemplate = collisionEffect != nullptr ? collisionEffect : RiderTemplates::Of(e).CollisionEffect();
    engine::Object* fx = e.Instantiate(*effectTemplate, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (auto* p = fx->GetComponent<ParticleEffect>()) p->Play();
    e.Destroy(fx, 2.0);

    if (AnimationController* anim = charAnim.get()) anim->SetEnabled(false);
    // Two of these at once would both write the time scale, so an earlier one is stopped.
    StopSequence("SlowMotion");
    StartSequence("SlowMotion", SlowMotion());
    if (RunHud* hud = Hud()) hud->Collision_WhiteFilter();
    if (CharacterMove* move = csCharMove.get()) move->Gameover_Camera();
    AudioPlayer::Instance().VolumeDOWN_BGM();
    PlaySound(sound);
    return at;
}

void CharacterController::Collision() {
    // The hint names the cause for one crash only. It is cleared right after use, so a later crash
    // without a hint is a "wall" again.
    DeathStart(deathCauseHint.empty() ? "wall" : deathCauseHint);
    deathCauseHint.clear();
    // Both probes go off before anything else, so this crash is not followed by another hit or a
    // landing.
    SetActive(failColliderObj, false);
    SetActive(successColliderObj, false);

    const glm::vec3 at = CrashEffects(static_cast<int>(ES::crash));

    deathPos = at;
    isRun = false;
    if (TailRotate* rot = tailMagicComponent.get()) rot->SetEnabled(false);

    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_GameOver();
    Continue();
}

void CharacterController::CollisionBird() {
    DeathStart("eagle");
    SetActive(failColliderObj, false);
    SetActive(successColliderObj, false);
    SetActive(charCircleGuide, false);

    const glm::vec3 at = CrashEffects(static_cast<int>(ES::Eagle_crash));

    deathPos = at;
    isCollEagle = true;
    StopSequence("EagleCarry");
    StartSequence("EagleCarry", EagleCarry());
    // Needed for the carrying as well: with isRun still up, FixedUpdate would go on setting the
    // height from the arc.
    isRun = false;

    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_GameOver();
    Continue();
}

engine::Sequence CharacterController::EagleCarry() {
    engine::Transform* t = charTrans();
    if (t == nullptr) co_return;
    const glm::vec3 start = t->position();
    for (;;) {
        const engine::Object* eagle = Air_Eagle.get();
        // The character keeps the x and height of the hit and hangs one unit behind the eagle.
        // Without an eagle the sum gives back start.z, so it stays in place.
        const float eagleZ = eagle != nullptr ? eagle->transform().position().z : start.z + 1.0f;
        if (engine::Transform* ct = charTrans()) ct->SetPosition(glm::vec3(start.x, start.y, eagleZ - 1.0f));
        // Has no end of its own while the character exists: CharMove_CollisionBirdEnd stops it,
        // called from GameContinue and GameReset.
        co_await engine::NextPhysicsStep();
    }
}

void CharacterController::CharMove_CollisionBirdEnd() { StopSequence("EagleCarry"); }

void CharacterController::EatCharacter() {
    DeathStart("eaten");
    SetActive(failColliderObj, false);
    SetActive(successColliderObj, false);
    SetActive(charCircleGuide, false);
    engine::Transform* t = charTrans();
    // Read before the character is switched off. This death has no CrashEffects, so no slow motion
    // and no burst; GameContinue and GameReset show the character again.
    const glm::vec3 at = t != nullptr ? t->position() : glm::vec3(0.0f);
    if (engine::Object* c = character.get()) c->SetActive(false);
    AudioPlayer::Instance().VolumeDOWN_BGM();

    const int theme = ChaManager::Instance().Current_Theme_ID;
    if (Themes::IsTheme(theme)) {
        // The theme's record names its sound as text. A name that matches no effect is logged, and
        // the death goes on without a sound.
        if (const auto eat = AudioPlayer::EffectSoundNamed(Themes::Of(engine()).Get(theme).eatSound)) {
            PlaySound(static_cast<int>(*eat));
        } else {
            engine().log().Error("Theme " + std::to_string(theme) + " has no eat sound");
        }
    }
    engine().log().Info("Eat Character, Theme : " + std::to_string(theme));

    deathPos = at;
    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_GameOver();
    Continue();
}

void CharacterController::Hole() {
    DeathStart("hole");
    SetActive(failColliderObj, false);
    SetActive(successColliderObj, false);
    SetActive(charCircleGuide, false);
    engine::Transform* t = charTrans();
    // Two positions are kept: the world one tells GameContinue how far along to revive, and the
    // local one gives HoleFall its x and z.
    deathPos = t != nullptr ? t->position() : glm::vec3(0.0f);
    downPosition = t != nullptr ? t->localPosition() : glm::vec3(0.0f);

    if (AnimationController* anim = charAnim.get()) anim->SetEnabled(false);
    SetActive(terrainCollider, false);
    StopSequence("HoleFall");
    StartSequence("HoleFall", HoleFall());

    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_GameOver();
    Continue();
}

engine::Sequence CharacterController::HoleFall() {
    float drop = 0.0f;
    for (;;) {
        engine::Transform* t = charTrans();
        if (t == nullptr) co_return;
        // Starts from a local height of 0, whatever the height was at death, and goes down 0.5 a
        // frame: 60 steps to -30, counted in frames, not seconds.
        t->SetLocalPosition(glm::vec3(downPosition.x, drop, downPosition.z));
        if (t->localPosition().y <= -30.0f) co_return;
        drop -= 0.5f;
        co_await engine::NextFrame();
    }
}

engine::Sequence CharacterController::SlowMotion() {
    // With the house tuning: 0.2, and at once the first rise to 0.3; then a rise every 0.2 s of
    // game time. Eight rises in all bring it to 1 (in float steps of 0.1 the eighth lands just
    // above 1.0). The physics step shrinks with the time scale, so the probes keep their precision.
    engine::Engine& e = engine();
    // A copy, so the values stay the same across the waits of this sequence.
    const RunTuning tuning = RunTuning::Of(e);
    float scale = tuning.SLOW_MOTION_START;
    e.SetTimeScale(scale);
    for (;;) {
        scale += tuning.SLOW_MOTION_RISE;
        e.SetTimeScale(scale);
        // Scaled together with the time, so the number of physics steps in a real second stays the
        // same.
        e.SetFixedDeltaTime(static_cast<double>(scale) * engine::Time::kDefaultFixedDeltaTime);
        if (scale >= 1.0f) {
            // Exact values replace the summed float, so no rounding error is left in the time
            // scale or the physics step.
            e.SetTimeScale(1.0);
            e.SetFixedDeltaTime(engine::Time::kDefaultFixedDeltaTime);
            co_return;
        }
        co_await engine::WaitForSeconds(tuning.SLOW_MOTION_RISE_EVERY);
    }
}

// ---------------------------------------------------------------------------------------------------
// Continue, game over, result
// ---------------------------------------------------------------------------------------------------

void CharacterController::Continue() {
    // The common end of Collision, CollisionBird, EatCharacter and Hole. It raises isOver but
    // leaves isGameOver alone, because a revival is still possible until GameOver runs.
    GameManager::Instance().SetState(GameState::None);
    if (isWindEffect) {
        if (CharacterMove* move = csCharMove.get()) move->WindEffectOff();
    }
    if (SpawnManager* spawn = csSpawn.get()) spawn->AfterDeath_MoveSpeedUp();
    SetActive(jumpLoc, false);
    SetActive(circleCheckObj, false);
    SetHudObject(&RunHud::pauseBtn, false);

    isOver = true;
    isRun = false;
    if (mapCycle* map = csMap.get()) map->GameContinue();
    StopSequence("ContinuePanelOpen");
    StartSequence("ContinuePanelOpen", ContinuePanelOpen());
}

engine::Sequence CharacterController::ContinuePanelOpen() {
    // One second of game time. After a crash it overlaps SlowMotion: with the house tuning five
    // waits of 0.2 s pass at scales 0.3 to 0.7, which makes about 2.2 s of real time.
    co_await engine::WaitForSeconds(1.0);
    RunHud* hud = Hud();
    // With isContinueAdsOn set no second offer is made, and the run goes straight to GameOver.
    if (hud != nullptr && hud->isContinueAdsOn) {
        GameOver();
    } else if (hud != nullptr) {
        hud->ContinuePanel_Open(true);
    }
}

void CharacterController::Continue_ads() {
    isUseContinue = true;
    GameContinue();
}

// The first half of a revival: sets the character down and shows the start prompt again. Nothing
// moves until GameContinue_Start, as isRun stays false. Distance, coins and jump counts are kept.
void CharacterController::GameContinue() {
    // The eagle's carrying and the fall into a hole both write the position, so they are stopped
    // before the new one is set.
    CharMove_CollisionBirdEnd();
    StopSequence("HoleFall");
    PlaySound(static_cast<int>(ES::Revival));
    if (engine::Object* c = character.get()) c->SetActive(true);

    // Back to the middle of the track at the distance of the death.
    if (engine::Transform* t = charTrans()) t->SetPosition(glm::vec3(0.0f, 5.0f, deathPos.z));
    if (CharacterMove* move = csCharMove.get()) move->Game_continue_Camera();
    SetHudObject(&RunHud::pauseBtn, true);
    // The same test hides the text again in GameContinue_Start and GameReset.
    const bool adOwed = User().Restart() == 0;
    if (adOwed) SetHudObject(&RunHud::continueAdsText, true);

    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_Init_Wait();
    SetActive(charCircleGuide, true);
    isUseDoubleJump = false;

    if (AnimationController* anim = charAnim.get()) {
        // Most deaths froze the animator part way, so its state is reset before it runs again.
        anim->Rebind();
        anim->SetEnabled(true);
    }

    isOver = false;
    isCollEagle = false;
    isContinueReady = true;
    if (RunHud* hud = Hud()) hud->TapToStart_OnOff(true);
}

void CharacterController::GameContinue_Start() {
    if (RunHud* hud = Hud()) hud->TapToStart_OnOff(false);
    if (User().Restart() == 0) SetHudObject(&RunHud::continueAdsText, false);
    if (TailRotate* rot = tailMagicComponent.get()) rot->SetEnabled(true);
    // Goes through SetProbes so that a crash probe disabled in the tuning stays off after a
    // revival.
    SetProbes(true, true);

    if (SpawnManager* spawn = csSpawn.get()) spawn->Spawn_Cycle_Init_Ingame();
    isRun = true;
    isGameOver = false;
    isContinueReady = false;
    lastDeathCause.clear();
    AudioPlayer::Instance().VolumeUP_BGM();

    // Protects the drop; JumpProcess lowers it as soon as the arc turns to falling.
    isInvin = true;
    SetBodyMaterial(char_WhiteOutlineMat);

    // Sets the drop height within this same call, so the next physics step already starts from it
    // and not from the height at death.
    DoJumpNPC(kContinueDropId, false);
}

void CharacterController::Continue_Cancel() {
    isContinueReady = false;
    GameOver();
}

void CharacterController::GameOver() {
    GameManager& gm = GameManager::Instance();
    gm.SetState(GameState::None);
    // Repeats the switching off done in Continue, so the result does not depend on which path led
    // here.
    SetActive(failColliderObj, false);
    SetActive(successColliderObj, false);
    if (isWindEffect) {
        if (CharacterMove* move = csCharMove.get()) move->WindEffectOff();
    }
    SetActive(jumpLoc, false);
    SetActive(circleCheckObj, false);
    SetHudObject(&RunHud::pauseBtn, false);

    isOver = true;
    gm.Increased_speed_level = 0;
    isRun = false;
    // From here FixedUpdate and StartGlide refuse to work until GameReset or GameContinue_Start
    // lowers the flag.
    isGameOver = true;
    isInvin = false;
    if (mapCycle* map = csMap.get()) map->GameOver_Map();

    RunHud* hud = Hud();
    // Either an ad is shown or the result panel is scheduled; on the ad path this method does not
    // open the panel itself.
    if (hud != nullptr && hud->isContinueAdsOn) {
        AdsManager::Instance().Show_Ads(Ad_Type::ReStart);
    } else {
        Invoke("GameOverPanel", 1.0);
    }
}

void CharacterController::GameOverPanel() {
    if (RunHud* hud = Hud()) hud->ResultPanel_Open(true, moveDistance, getCoinCount);
    QuestManager& quests = QuestManager::Instance();
    // The distance no longer changes because FixedUpdate has stopped, so the panel and the quests
    // get the same value, here as whole metres.
    quests.Quest_Tracking(ChaManager::Instance().Current_Theme_ID, static_cast<int>(moveDistance.get()),
                          Quest_Action::Distance_Check);
    quests.Single_Play_Check();
}

// ---------------------------------------------------------------------------------------------------
// Reset
// ---------------------------------------------------------------------------------------------------

void CharacterController::GameReset() {
    // Brings the scene back to the lobby from whatever state the run was in. Sequences and flags
    // go first, then the counters, then the scene parts, because the later steps read the earlier
    // ones.
    CharMove_CollisionBirdEnd();
    if (isWindEffect) {
        isWindEffect = false;
        AudioPlayer::Instance().PlayAudio_WindRoad_Corou(false);
    }

    isGameStartReady = false;
    isGameStart = false;
    isRun = false;
    isGameOver = false;
    isCollNPC = false;
    isUseDoubleJump = false;
    isUseContinue = false;
    isCallLionTuto = false;
    isCallEagleTuto = false;
    isInvin = false;
    isOver = false;
    isFeverReady = false;

    moveDistance = 0.0f;
    totalJumpCount = 0;
    speedUpCount = 0;
    birdSpawnJumpCount = 0;
    feverJumpCount = 0;
    getCoinCount = 0;
    beforeCoinCount = 0;
    totalCoinCount = 0;
    isCollEagle = false;
    isContinueReady = false;
    feverCount = 0;
    perfectJumpCount = 0;
    lastDeathCause.clear();

    // Forgotten before the HUD calls below, so they work on a fresh lookup.
    hudHandle_.reset();
    hud_ = nullptr;
    shownMetres_ = -1.0f;
    SetActive(feverColl, false);
    SetActive(charCircleGuide, true);
    SetActive(perfectIcon, false);
    if (User().Restart() == 0) SetHudObject(&RunHud::continueAdsText, false);
    SetActive(charNewRecordCheckColl, false);
    GameManager::Instance().Increased_speed_level = 0;
    if (RunHud* hud = Hud()) hud->GameRestart_UIInit();

    // Comes after the counters are cleared: the fever-end jump then finds totalJumpCount at 0 and
    // brings no speed-up. The speed it restores is replaced by baseMoveSpeed further down.
    if (isFeverOn) FeverEnd();

    SetActive(jumpLoc, false);
    if (Air_Obstacle* eagle = csAirObj.get()) eagle->Disable_Eagle();

    if (engine::Object* c = character.get()) {
        // Undoes EatCharacter, which hides the character, and any position left by the eagle or a
        // hole.
        c->SetActive(true);
        c->transform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    }
    if (AnimationController* anim = charAnim.get()) {
        anim->Rebind();
        anim->SetEnabled(true);
    }

    CharacterMove* move = csCharMove.get();
    if (move != nullptr) {
        if (engine::Transform* cam = move->moveCamTargetTrans()) cam->SetLocalPosition(glm::vec3(0.0f, 0.0f, 3.0f));
    }

    moveSpeed_forward = baseMoveSpeed.get();
    if (move != nullptr) {
        move->limitXPos = CharacterMove::kNormalLimitX;
        move->GameReset();
    }

    // Read again because the run just ended may have set a new record for this theme, which moves
    // the line.
    topScore = static_cast<float>(ThemeTopScore(currThemeID));
    PlaceTopScoreLine();

    // Has to follow the FeverEnd call above, which switches the landing probe on.
    SetActive(successColliderObj, false);
    if (mapCycle* map = csMap.get()) map->MapRestart();
    if (AnimationController* anim = springAnim.get()) anim->SetBool("isStart", false);
    for (auto& spring : goldSpringScpt) {
        if (FixedSpring* s = spring.get()) s->AnimatorInit();
    }
    if (SpawnManager* spawn = csSpawn.get()) spawn->NPC_Reset();
    // Brings the music back after the deaths that turned it down.
    AudioPlayer::Instance().VolumeUP_BGM();
}

// ---------------------------------------------------------------------------------------------------
// Reports passed on for the hazards
// ---------------------------------------------------------------------------------------------------

void CharacterController::Hazard_PlaySound(std::string_view effectSound) {
    // The position in the list is the EffectSound value itself, so a match can be played by its
    // index. An unknown name is logged and stays silent.
    for (int i = 0; i < AudioPlayer::kEffectSoundCount; ++i) {
        if (AudioPlayer::ClipName(static_cast<ES>(i)) == effectSound) {
            PlaySound(i);
            return;
        }
    }
    engine().log().Error("No effect sound named " + std::string(effectSound));
}

void CharacterController::Hazard_QuestTracking(int value, common::Quest_Action action) {
    QuestManager::Instance().Quest_Tracking(value, action);
}

void CharacterController::Hazard_ReportAchievement(std::string_view achievementId) {
    // Reports a progress of 100.0 on each call, so there are no partial steps for the hazards to
    // keep.
    PlatformServices::Of(engine()).Game().ReportProgress(std::string(achievementId), 100.0, {});
}

}  // namespace game
