#pragma once
// The catalogue: every playable character and tail effect, read once at start from the sheets
// "Data/ChaList" and "Data/EffectList", with the player's current character, tail effect and theme.
#include <vector>

#include "engine/core/Component.h"
#include "game/data/Cha_Info.h"
#include "game/data/Tail_Info.h"

namespace engine {
class Random;
}

namespace game {

class ChaManager : public engine::Cloneable<ChaManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "ChaManager";
    // The lobby's random entries (the last row of each sheet).
    static constexpr int kRandomId = -1;
    // A character with this theme stays in the catalogue but is never listed.
    static constexpr int kUnlistedTheme = -1;

    bool isLoadInfo = false;
    std::vector<Cha_Info> Characters;  // in sheet row order
    int Current_Cha_ID = 0;
    std::vector<Tail_Info> TailEffects;  // in sheet row order
    int Current_Tail_ID = 0;
    int Current_Theme_ID = 1;

    // The one instance (an object "ChaManager" that survives scene changes, made on first use).
    static ChaManager& Instance();

    void Awake() override;
    void Start() override;

    // Reads both sheets; does nothing once the catalogue has been read.
    void Mgr_Init();
    // Reads the effect sheet and marks the catalogue as read.
    void Second_Init();
    // Store cell `s` of column `num` into entry `index`; false when the cell cannot be read (the
    // sheet reading then stops there). Columns without a meaning are ignored.
    bool AddCharacter(int index, int num, const std::string& s);
    bool AddTailEffect(int index, int num, const std::string& s);

    // ---- lookups (linear, first match) ----
    Cha_Info* Find_Cha(int id);
    const Cha_Info* Find_Cha(int id) const;
    Tail_Info* Find_Tail(int id);
    const Tail_Info* Find_Tail(int id) const;
    // The id to put on for a stored choice (the preferences may name an entry that a content update
    // removed, or any number at all): `id` when the catalogue has it, otherwise the default 0 (the
    // first entry when 0 is missing too), with one error line.
    int Known_Cha_ID(int id) const;
    int Known_Tail_ID(int id) const;
    // The theme of a character; -1 (logged) for an id not in the catalogue.
    int Get_Cha_Theme(int id) const;
    const Cha_Info* Current_Cha() const { return Find_Cha(Current_Cha_ID); }
    const Tail_Info* Current_Tail() const { return Find_Tail(Current_Tail_ID); }

    // ---- ownership marks ----
    // Marks an entry as owned; false (logged, nothing changes) for an id not in the catalogue.
    bool Set_Cha_Got(int id);
    bool Set_Tail_Got(int id);

    // ---- the random entries ----
    // The character the random entry picks: one of the owned, listed characters (id not -1, theme
    // not -1), drawn uniformly; -1 when the player owns none of them.
    int Random_Cha_ID(engine::Random& random) const;
    // The effect the random entry picks: an id drawn uniformly from 0 to (number of effects - 2);
    // 0 when there is no effect besides the random entry.
    int Random_Tail_ID(engine::Random& random) const;
};

}  // namespace game
