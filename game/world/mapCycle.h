#pragma once
// The map strip on "Land": keeps three terrain pieces (72 units each) with their obstacle patterns on
// the strip, lays the next piece of the theme's terrain sequence when the rider reaches the newest one,
// switches between the four themes, tells the rider whether an eagle may come, and forwards the run's
// start, death, continue and pause to the theme's slide.
//
// The slide's operations (GameStartMoveFunc, GameOverContinue, GameOverMoveFunc, GameStartReadyMoveFunc,
// PauseOverFunc) are called by name on the behaviours of the slide object, so any slide behaviour that
// answers them through its name table takes part.
#include <array>
#include <deque>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "game/world/RiderView.h"

namespace game {

class mapCycle : public engine::Cloneable<mapCycle, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "Land";
    static constexpr float kFirstPieceZ = 144.0f;

    using ObjectList = std::vector<engine::Handle<engine::Object>>;

    RiderRef csCharCon;
    engine::Handle<engine::Object> csSlide;   // the current theme's slide object
    engine::Handle<engine::Object> charTrans; // the rider model (its transform)
    ObjectList currMapList;
    ObjectList currMapObsPattern;
    std::vector<int> currMapPattern;
    ObjectList currSettingMap;
    std::vector<int> currSettingMapNum;
    // The pattern laid with each piece on the strip, oldest first; -1 when none could be laid, so that
    // the list stays paired with currSettingMap.
    std::vector<int> currSettingObsNum;

    // Scene layout (set by the scene builder).
    engine::Handle<engine::Object> Map_1T, Map_1TObs, Map_2T, Map_2TObs, Map_3T, Map_3TObs, Map_4T, Map_4TObs;
    ObjectList Map_StartLine;  // index theme - 1
    ObjectList Map_Slide;      // index theme - 1
    engine::Handle<engine::Object> Theme4_lava_Collider;
    std::vector<int> Map_1T_TerrainPattern, Map_2T_TerrainPattern, Map_3T_TerrainPattern, Map_4T_TerrainPattern;

    ObjectList Map_1T_List, Map_2T_List, Map_3T_List, Map_4T_List;
    ObjectList Map_1TObs_List, Map_2TObs_List, Map_3TObs_List, Map_4TObs_List;

    int mapNum = 0;
    int mapNum_zPos = 2;
    int patternNum = 0;
    int mapCount = 0;
    float zPos = 0.0f;
    float mapLengthValue = 72.0f;
    std::deque<bool> checkPatternQueue;
    std::vector<int> checkPatternNumber{0, 1, 2, 3};
    int checkPatternCount = 0;

    void Awake() override;
    void Start() override;

    // ---- called by the rider controller ----
    void Map_Change(int _themeID);
    void GameStart_Map();
    void GameContinue();
    void GameOver_Map();
    void MapRestart();
    void PauseOverMap_Slide();

    // ---- internal operations ----
    void MapReset();
    void MapInitSetting();
    void MapSetting(int p);
    void ObsSetting(int m);
    void MapReturn();
    engine::Sequence MapRelocation();

    // The theme on the strip (1..4), 0 before the first Map_Change.
    int currentTheme() const { return currTheme_; }
    bool IsMarkedPattern(int index) const;

    bool CallMethod(std::string_view name) override;

private:
    void EnsureLists();
    void TakeOff(engine::Object* o);
    void Place(engine::Object* o);
    void CallSlide(std::string_view operation);
    float StartZOf(engine::Object* piece) const;
    void RefreshBirdFlag();
    int DrawPattern(int b);

    bool listed_ = false;
    int currTheme_ = 0;
};

}  // namespace game
