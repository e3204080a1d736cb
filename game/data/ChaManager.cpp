/*
 * Fills two lists, characters and tail effects, from sheets and answers lookups by id over them.
 * Mgr_Init must run before the lookups are of use: it loads the characters and then calls
 * Second_Init, which loads the effects and sets isLoadInfo. Ownership marks live in the same
 * entries, so reading a sheet again drops the marks of that list. The random picks and the repair
 * of stored ids work on whatever the lists hold at the time of the call.
 */
#include "game/data/ChaManager.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/platform/Random.h"
#include "game/data/SheetCells.h"

namespace game {

ChaManager& ChaManager::Instance() { return engine::Engine::Current().GetManager<ChaManager>(); }

void ChaManager::Awake() {
    engine().RegisterManager(this);
    engine().DontDestroyOnLoad(&object());
}

void ChaManager::Start() { engine().log().Info("Character Manager Initiate."); }

void ChaManager::Mgr_Init() {
    if (isLoadInfo) return;
    // Pointers handed out by Find_Cha point into this vector, so they are invalid after the clear
    // and after any growth.
    Characters.clear();
    // The first callback appends a blank entry for a row and the second fills it cell by cell.
    // AddCharacter refuses an index that has no entry yet, so the append has to come first.
    SheetCells::Load(
        engine(), "ChaList", [this](int) { Characters.emplace_back(); },
        [this](int row, int column, const std::string& text) { return AddCharacter(row, column, text); });
    Second_Init();
}

// Has no guard of its own: a direct call reads the effects again even when isLoadInfo is already
// set.
void ChaManager::Second_Init() {
    TailEffects.clear();
    SheetCells::Load(
        engine(), "EffectList", [this](int) { TailEffects.emplace_back(); },
        [this](int row, int column, const std::string& text) { return AddTailEffect(row, column, text); });
    isLoadInfo = true;
}

bool ChaManager::AddCharacter(int index, int num, const std::string& s) {
    if (index < 0 || static_cast<std::size_t>(index) >= Characters.size()) return false;
    Cha_Info& c = Characters[static_cast<std::size_t>(index)];
    // Only the id and theme setters can report a bad cell; the other columns count as read.
    switch (num) {
        case 0: return c.Set_Id(s);
        case 1: c.Set_Name(s); return true;
        case 2: c.Set_Desc(s); return true;
        case 3: c.Set_Image(s, &engine()); return true;
        case 4: return c.Set_Theme(s);
        case 5: c.Set_Model_Name(s); return true;
        default: return true;
    }
}

bool ChaManager::AddTailEffect(int index, int num, const std::string& s) {
    if (index < 0 || static_cast<std::size_t>(index) >= TailEffects.size()) return false;
    Tail_Info& t = TailEffects[static_cast<std::size_t>(index)];
    switch (num) {
        case 0: return t.Set_Id(s);
        case 1: t.Set_Name(s); return true;
        case 2: t.Set_Model_Name(s); return true;
        case 3: t.Set_Atlas_name(s); return true;
        default: return true;
    }
}

Cha_Info* ChaManager::Find_Cha(int id) {
    for (auto& c : Characters) {
        if (c.Cha_ID == id) return &c;
    }
    return nullptr;
}

// The cast selects the non-const overload, which must therefore go on only reading.
const Cha_Info* ChaManager::Find_Cha(int id) const { return const_cast<ChaManager*>(this)->Find_Cha(id); }

Tail_Info* ChaManager::Find_Tail(int id) {
    for (auto& t : TailEffects) {
        if (t.Tail_ID == id) return &t;
    }
    return nullptr;
}

const Tail_Info* ChaManager::Find_Tail(int id) const { return const_cast<ChaManager*>(this)->Find_Tail(id); }

namespace {

template <typename Entry, typename IdOf>
int KnownId(const std::vector<Entry>& entries, int id, IdOf idOf, engine::Log& log, const char* what) {
    auto has = [&](int wanted) {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return idOf(e) == wanted; });
    };
    // An empty catalogue keeps the stored id without logging, which also keeps front() below from
    // running on an empty vector.
    if (entries.empty() || has(id)) return id;
    // With ids 3 and 5 and a stored 9, neither 9 nor 0 is found, so the result is 3.
    const int fallback = has(0) ? 0 : idOf(entries.front());
    log.Error(std::string("The stored ") + what + " " + std::to_string(id) + " is not in the catalogue; " + what +
              " " + std::to_string(fallback) + " is put on instead");
    return fallback;
}

}  // namespace

int ChaManager::Known_Cha_ID(int id) const {
    return KnownId(Characters, id, [](const Cha_Info& c) { return static_cast<int>(c.Cha_ID); }, engine().log(),
                   "character");
}

int ChaManager::Known_Tail_ID(int id) const {
    return KnownId(TailEffects, id, [](const Tail_Info& t) { return static_cast<int>(t.Tail_ID); }, engine().log(),
                   "tail effect");
}

int ChaManager::Get_Cha_Theme(int id) const {
    if (const Cha_Info* c = Find_Cha(id)) return c->Cha_Theme;
    engine().log().Error("Character " + std::to_string(id) + " is not in the catalogue");
    // Equals kUnlistedTheme, so the value alone does not tell an unknown id from an unlisted
    // character.
    return -1;
}

bool ChaManager::Set_Cha_Got(int id) {
    Cha_Info* c = Find_Cha(id);
    if (c == nullptr) {
        engine().log().Error("Character " + std::to_string(id) + " is not in the catalogue");
        return false;
    }
    c->isGot = true;
    return true;
}

bool ChaManager::Set_Tail_Got(int id) {
    Tail_Info* t = Find_Tail(id);
    if (t == nullptr) {
        engine().log().Error("Tail effect " + std::to_string(id) + " is not in the catalogue");
        return false;
    }
    t->isGot = true;
    return true;
}

int ChaManager::Random_Cha_ID(engine::Random& random) const {
    std::vector<int> owned;
    for (const auto& c : Characters) {
        if (c.Cha_ID != kRandomId && c.Cha_Theme != kUnlistedTheme && c.isGot) owned.push_back(c.Cha_ID);
    }
    if (owned.empty()) return kRandomId;
    // The upper bound of Range is exclusive: three owned characters give an index from 0 to 2.
    return owned[static_cast<std::size_t>(random.Range(0, static_cast<int>(owned.size())))];
}

int ChaManager::Random_Tail_ID(engine::Random& random) const {
    const int count = static_cast<int>(TailEffects.size());
    if (count < 2) return 0;
    // Five effects give 0 to 3, leaving out the last row. The number is returned as an id without
    // a lookup, so the sheet's ids have to count up from 0 in step with its rows.
    return random.Range(0, count - 1);
}

}  // namespace game
