#pragma once
// One quest: a row of the quest master list, or the quest in one of the user's slots with its
// progress and dates.
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "common/Tables.h"
#include "game/data/Obscured.h"

namespace game {

using Quest_Action = common::Quest_Action;

class Quest_Info {
public:
    ObscuredInt ID;       // quest id from the master list; 0 = no quest (an empty slot)
    ObscuredInt I_Id;     // the slot number as the server stores it
    Quest_Action Condition = Quest_Action::Distance_Check;
    ObscuredInt Current_Count;
    ObscuredInt Reward_Gold;
    ObscuredInt TargetId;     // 0 or less = any; a theme, an animal id or a special target
    ObscuredInt TargetCount;
    std::string Name;
    std::string Desc;
    common::DateTime Receive_Date = common::MinDateTime();
    common::DateTime Cleared_Date = common::MinDateTime();
    ObscuredInt Q_Type;   // 0 progress accumulates; 1 single-run quest

    Quest_Info() = default;
    Quest_Info(int id, Quest_Action condition, int currentCount, int rewardGold, int targetId, int targetCount,
               std::string name, std::string desc, int qType);

    // A copy of the nine quest fields; I_Id 0 and both dates at the minimum.
    Quest_Info Clone() const;

    // Setters from text: integers as strict decimal text, dates as "yyyy-MM-dd HH:mm:ss". Each
    // returns false (and changes nothing) for text it cannot read.
    bool Set_Id(std::string_view text);
    void Set_Name(std::string_view text) { Name = std::string(text); }
    void Set_Desc(std::string_view text) { Desc = std::string(text); }
    bool Set_Condition(std::string_view text);
    bool Set_TargetCount(std::string_view text);
    bool Set_Condition_Var(std::string_view text);  // TargetId
    bool Set_Reward_Gold(std::string_view text);
    bool Set_Q_Type(std::string_view text);
    bool Set_I_id(std::string_view text);
    bool Set_Current_Count(std::string_view text);
    bool Set_Receive_Date(std::string_view text);
    bool Set_Cleared_Date(std::string_view text);
};

}  // namespace game
