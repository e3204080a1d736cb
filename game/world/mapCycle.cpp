/*
 * Runs the strip as a moving window of three terrain pieces. Map_Change selects a theme's lists
 * and MapInitSetting lays the first three pieces. After GameStart_Map, MapRelocation compares the
 * rider's z with zPos once a second and calls MapSetting, which drops the oldest piece through
 * MapReturn, places the next one and has ObsSetting add an obstacle pattern. currSettingMap,
 * currSettingMapNum and currSettingObsNum run in parallel, oldest first, and must grow and shrink
 * together. mapCount fixes where the next piece goes, and checkPatternQueue holds one entry for
 * each reason to keep the bird away.
 */
#include "game/world/mapCycle.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/platform/Random.h"

namespace game {

namespace {

bool Contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Child order becomes list order, so a piece or pattern is known by its position under the root.
// Each child is hidden on the way, and a missing root gives an empty list.
void GatherChildren(const engine::Handle<engine::Object>& root, mapCycle::ObjectList& out) {
    out.clear();
    engine::Object* r = root.get();
    if (r == nullptr) return;
    for (int i = 0; i < r->transform().childCount(); ++i) {
        engine::Object& child = r->transform().GetChild(i)->object();
        out.push_back(child.handle());
        child.SetActive(false);
    }
}

void SetShown(const engine::Handle<engine::Object>& h, bool shown) {
    if (engine::Object* o = h.get()) o->SetActive(shown);
}

}  // namespace

void mapCycle::Awake() {
    engine().RegisterManager(this);
    csCharCon = FindRider(engine());
    EnsureLists();
}

void mapCycle::EnsureLists() {
    if (listed_) return;
    // Gathering hides every child, so a second pass would take away pieces already on the strip.
    listed_ = true;
    GatherChildren(Map_1T, Map_1T_List);
    GatherChildren(Map_1TObs, Map_1TObs_List);
    GatherChildren(Map_2T, Map_2T_List);
    GatherChildren(Map_2TObs, Map_2TObs_List);
    GatherChildren(Map_3T, Map_3T_List);
    GatherChildren(Map_3TObs, Map_3TObs_List);
    GatherChildren(Map_4T, Map_4T_List);
    GatherChildren(Map_4TObs, Map_4TObs_List);
}

void mapCycle::Start() {
    if (!csCharCon) csCharCon = FindRider(engine());
    if (RiderView* r = csCharCon.get()) charTrans = r->RiderObject();
}

bool mapCycle::IsMarkedPattern(int index) const { return Contains(checkPatternNumber, index); }

// ------------------------------------------------------------------------------------ placement

void mapCycle::TakeOff(engine::Object* o) {
    if (o == nullptr) return;
    o->transform().SetLocalPosition(glm::vec3(0.0f));
    o->SetActive(false);
}

void mapCycle::Place(engine::Object* o) {
    if (o == nullptr) return;
    o->SetActive(true);
    // With the default length of 72, mapCount 0, 1 and 2 give z 144, 216 and 288. The position
    // follows from the count alone, so a piece laid late still joins the one before it.
    o->transform().SetPosition(glm::vec3(0.0f, 0.0f, kFirstPieceZ + mapLengthValue * static_cast<float>(mapCount)));
}

float mapCycle::StartZOf(engine::Object* piece) const {
    // Without a piece the trigger line stays where it was.
    if (piece == nullptr) return zPos;
    engine::Transform* start = piece->transform().Find("Start");
    return start != nullptr ? start->position().z : piece->transform().position().z;
}

void mapCycle::CallSlide(std::string_view operation) {
    engine::Object* slide = csSlide.get();
    if (slide == nullptr) return;
    // The search ends at the first behaviour that answers, so one operation does not run twice on
    // a slide.
    for (const auto& c : slide->components()) {
        if (auto* b = dynamic_cast<engine::Behaviour*>(c.get()); b != nullptr && b->CallMethod(operation)) return;
    }
}

void mapCycle::RefreshBirdFlag() {
    // A piece 4 or a marked pattern on the strip each holds an entry in the queue; the bird may
    // come when none is left.
    if (RiderView* r = csCharCon.get()) r->SetSpawnBirdLand(checkPatternQueue.empty());
}

// ------------------------------------------------------------------------------------ operations

void mapCycle::MapReset() {
    EnsureLists();
    for (const auto& h : currSettingMap) TakeOff(h.get());
    // Covers every pattern of the current theme, not just those on the strip.
    for (const auto& h : currMapObsPattern) TakeOff(h.get());
    currSettingMap.clear();
    currSettingMapNum.clear();
    currSettingObsNum.clear();
    checkPatternQueue.clear();
    patternNum = 0;
    mapCount = 0;
    for (const auto* root : {&Map_1T, &Map_1TObs, &Map_2T, &Map_2TObs, &Map_3T, &Map_3TObs, &Map_4T, &Map_4TObs}) {
        SetShown(*root, false);
    }
    for (const auto& h : Map_StartLine) SetShown(h, false);
    for (const auto& h : Map_Slide) SetShown(h, false);
    SetShown(Theme4_lava_Collider, false);
}

void mapCycle::Map_Change(int _themeID) {
    EnsureLists();
    // Has to run before the new lists are assigned, because MapReset takes down the patterns in
    // currMapObsPattern, which still belong to the old theme.
    MapReset();
    if (_themeID >= 1 && _themeID <= 4) {
        const engine::Handle<engine::Object>* roots[4][2] = {
            {&Map_1T, &Map_1TObs}, {&Map_2T, &Map_2TObs}, {&Map_3T, &Map_3TObs}, {&Map_4T, &Map_4TObs}};
        const ObjectList* pieces[4] = {&Map_1T_List, &Map_2T_List, &Map_3T_List, &Map_4T_List};
        const ObjectList* patterns[4] = {&Map_1TObs_List, &Map_2TObs_List, &Map_3TObs_List, &Map_4TObs_List};
        const std::vector<int>* sequences[4] = {&Map_1T_TerrainPattern, &Map_2T_TerrainPattern, &Map_3T_TerrainPattern,
                                                &Map_4T_TerrainPattern};
        // Theme 3 reads index 2 of every table here.
        const auto t = static_cast<std::size_t>(_themeID - 1);
        SetShown(*roots[t][0], true);
        SetShown(*roots[t][1], true);
        currMapList = *pieces[t];
        currMapObsPattern = *patterns[t];
        currMapPattern = *sequences[t];
        if (t < Map_StartLine.size()) SetShown(Map_StartLine[t], true);
        if (t < Map_Slide.size()) {
            SetShown(Map_Slide[t], true);
            csSlide = Map_Slide[t];
        }
        if (_themeID == 4) SetShown(Theme4_lava_Collider, true);
        currTheme_ = _themeID;
    }
    MapInitSetting();
}

void mapCycle::MapInitSetting() {
    // The three MapSetting calls below read entries 0, 1 and 2, so a shorter sequence cannot fill
    // the strip.
    if (currMapPattern.size() < 3 || currMapList.empty()) {
        engine().log().Error("mapCycle: the theme has no terrain to lay (" + std::to_string(currMapPattern.size()) +
                             " sequence entries, " + std::to_string(currMapList.size()) + " pieces)");
        return;
    }
    MapSetting(0);
    MapSetting(1);
    MapSetting(2);
    // Entries 0 to 2 are laid, so 3 is next; a sequence of exactly three entries wraps to 0.
    patternNum = 3 % static_cast<int>(currMapPattern.size());
    if (mapNum_zPos >= 0 && mapNum_zPos < static_cast<int>(currSettingMap.size())) {
        // With mapNum_zPos at 2 this is the newest of the three pieces. Its "Start" child sets the
        // line if it has one, otherwise its own origin does, which is 288 for the third piece.
        zPos = StartZOf(currSettingMap[static_cast<std::size_t>(mapNum_zPos)].get());
    }
}

void mapCycle::MapSetting(int p) {
    if (p < 0 || p >= static_cast<int>(currMapPattern.size())) return;
    const int number = currMapPattern[static_cast<std::size_t>(p)];
    // Entry n uses index n - 1 and a twin at n + 5: entry 4 needs indices 3 and 9, hence at least
    // 10 pieces. The check stands before MapReturn so that a bad entry leaves the strip untouched.
    if (number < 1 || number > 6 || static_cast<int>(currMapList.size()) < number + 6) {
        engine().log().Error("mapCycle: terrain sequence entry " + std::to_string(number) + " has no piece");
        return;
    }
    if (currSettingMap.size() >= 3) MapReturn();
    mapNum = number - 1;
    // Index 3 holds the bird off until MapReturn takes the piece away.
    if (mapNum == 3) checkPatternQueue.push_back(true);
    if (Contains(currSettingMapNum, mapNum)) {
        // The base number is stored even when the twin is laid, so MapReturn recognises piece 4 in
        // either form.
        currSettingMapNum.push_back(mapNum);
        engine::Object* first = currMapList[static_cast<std::size_t>(mapNum)].get();
        // With index 3 already standing, a second entry 4 moves to index 9. If only the twin is
        // still up, index 3 is free and is used again.
        if (first != nullptr && first->activeSelf()) mapNum += 6;
    } else {
        currSettingMapNum.push_back(mapNum);
    }
    engine::Object* piece = currMapList[static_cast<std::size_t>(mapNum)].get();
    // A missing piece still takes a slot, as an empty handle, to keep the parallel lists aligned.
    currSettingMap.push_back(piece != nullptr ? piece->handle() : engine::Handle<engine::Object>());
    Place(piece);
    ObsSetting(mapNum);
    mapCount += 1;
}

// The upper bound is exclusive: pieces 1 to 3 share patterns 0 to 15, piece 4 has 16 and 17, piece
// 5 has 18 and 19, piece 6 has 20 and 21.
int mapCycle::DrawPattern(int b) {
    auto& rng = engine().Service<engine::Random>();
    switch (b) {
        case 0:
        case 1:
        case 2: return rng.Range(0, 16);
        case 3: return rng.Range(16, 18);
        case 4: return rng.Range(18, 20);
        case 5: return rng.Range(20, 22);
        default: return 0;
    }
}

void mapCycle::ObsSetting(int m) {
    // A twin draws from the same band as its first copy: index 9 becomes 3.
    const int b = m >= 6 ? m - 6 : m;
    int failed = 0;
    for (;;) {
        int c = DrawPattern(b);
        // Marked patterns wait while the count runs; drawing again here is not a try. Only the band of
        // pieces 1 to 3 holds marked patterns, and it holds twelve unmarked ones too.
        while (IsMarkedPattern(c) && checkPatternCount != 0) c = DrawPattern(b);
        // Each pattern is a single object, so laying one that is already on the strip would pull
        // it away from its piece. After 21 clashes the piece goes without, which also ends the
        // loop when both patterns of a two-pattern band are in use.
        if (Contains(currSettingObsNum, c)) {
            if (++failed >= 21) {
                currSettingObsNum.push_back(-1);
                return;
            }
            continue;
        }
        if (c < 0 || c >= static_cast<int>(currMapObsPattern.size())) {
            engine().log().Error("mapCycle: the theme has no obstacle pattern " + std::to_string(c));
            currSettingObsNum.push_back(-1);
            return;
        }
        if (IsMarkedPattern(c)) {
            checkPatternQueue.push_back(true);
            // Each MapReturn takes one off. On a full strip the next piece sees 1 and gets no
            // marked pattern, and the one after sees 0 and may have one again.
            checkPatternCount = 2;
        }
        currSettingObsNum.push_back(c);
        Place(currMapObsPattern[static_cast<std::size_t>(c)].get());
        return;
    }
}

// Removes the oldest piece with its number and pattern, so the front entries of the three lists
// must describe the same piece.
void mapCycle::MapReturn() {
    if (currSettingMap.empty()) return;
    TakeOff(currSettingMap.front().get());
    currSettingMap.erase(currSettingMap.begin());
    if (!currSettingMapNum.empty()) {
        // All queue entries are alike; what counts is how many remain, not which one is popped.
        if (currSettingMapNum.front() == 3 && !checkPatternQueue.empty()) checkPatternQueue.pop_front();
        currSettingMapNum.erase(currSettingMapNum.begin());
    }
    if (!currSettingObsNum.empty()) {
        const int c = currSettingObsNum.front();
        // Skips the -1 of a piece that was laid without a pattern.
        if (c >= 0 && c < static_cast<int>(currMapObsPattern.size())) {
            TakeOff(currMapObsPattern[static_cast<std::size_t>(c)].get());
            if (IsMarkedPattern(c) && !checkPatternQueue.empty()) checkPatternQueue.pop_front();
        }
        currSettingObsNum.erase(currSettingObsNum.begin());
    }
    if (checkPatternCount != 0) checkPatternCount -= 1;
}

// Lays at most one piece per pass, so a rider who has crossed several lines is caught up with at
// one piece a second.
engine::Sequence mapCycle::MapRelocation() {
    for (;;) {
        engine::Object* rider = charTrans.get();
        if (rider == nullptr) {
            // Start may have found no rider object yet, so it is looked up again until there is
            // one.
            if (RiderView* r = csCharCon.get()) charTrans = r->RiderObject();
            rider = charTrans.get();
        }
        if (rider != nullptr && rider->transform().position().z >= zPos && !currMapPattern.empty()) {
            MapSetting(patternNum);
            if (mapNum_zPos >= 0 && mapNum_zPos < static_cast<int>(currSettingMap.size())) {
                zPos = StartZOf(currSettingMap[static_cast<std::size_t>(mapNum_zPos)].get());
            }
            // Moves on even when MapSetting refused the entry. zPos is then unchanged, so the next
            // pass tries the following entry.
            patternNum += 1;
            if (patternNum >= static_cast<int>(currMapPattern.size())) patternNum = 0;
        }
        RefreshBirdFlag();
        co_await engine::WaitForSeconds(1.0);
    }
}

void mapCycle::GameStart_Map() {
    // One relocation at a time, also when a run starts again without a game over in between (a
    // restart from the pause panel): two would lay pieces more often than once a second.
    StopSequence("MapRelocation");
    if (object().activeInHierarchy()) StartSequence("MapRelocation", MapRelocation());
    CallSlide("GameStartMoveFunc");
}

void mapCycle::GameContinue() { CallSlide("GameOverContinue"); }

void mapCycle::GameOver_Map() {
    StopSequence("MapRelocation");
    CallSlide("GameOverMoveFunc");
}

// Unlike MapReset, this leaves the theme's roots, start line and slide shown. mapCount returns to
// 0 so that the first piece stands at 144 again, and MapInitSetting sets patternNum anew.
void mapCycle::MapRestart() {
    for (const auto& h : currSettingMap) TakeOff(h.get());
    for (const auto& h : currMapObsPattern) TakeOff(h.get());
    currSettingMap.clear();
    currSettingMapNum.clear();
    currSettingObsNum.clear();
    checkPatternQueue.clear();
    mapCount = 0;
    MapInitSetting();
    CallSlide("GameStartReadyMoveFunc");
}

void mapCycle::PauseOverMap_Slide() { CallSlide("PauseOverFunc"); }

bool mapCycle::CallMethod(std::string_view name) {
    static const engine::MethodTable<mapCycle> table{
        {"GameStart_Map", &mapCycle::GameStart_Map},
        {"GameContinue", &mapCycle::GameContinue},
        {"GameOver_Map", &mapCycle::GameOver_Map},
        {"MapRestart", &mapCycle::MapRestart},
        {"PauseOverMap_Slide", &mapCycle::PauseOverMap_Slide},
        {"MapReset", &mapCycle::MapReset},
        {"MapInitSetting", &mapCycle::MapInitSetting},
        {"MapReturn", &mapCycle::MapReturn},
        {"MapRelocation", &mapCycle::MapRelocation},
    };
    // Names outside the table go on to the base class.
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
