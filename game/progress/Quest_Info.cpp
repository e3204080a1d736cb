/*
 * Turns text cells into quest fields and copies a quest. The integer and date setters share SetInt
 * and SetDate, which parse first and assign only on success, so a bad cell leaves the earlier
 * value in place. Nothing here relates one field to another, so setters may run in any order.
 */
#include "game/progress/Quest_Info.h"

#include "game/data/DataSheet.h"

namespace game {

namespace {

// Zero and negative numbers pass: only text that ParseCellInt cannot read is refused.
bool SetInt(ObscuredInt& field, std::string_view text) {
    const auto v = ParseCellInt(text);
    if (!v) return false;
    field = *v;
    return true;
}

bool SetDate(common::DateTime& field, std::string_view text) {
    const auto v = common::ParseDateTime(text);
    if (!v) return false;
    field = *v;
    return true;
}

}  // namespace

Quest_Info::Quest_Info(int id, Quest_Action condition, int currentCount, int rewardGold, int targetId,
                       int targetCount, std::string name, std::string desc, int qType)
    : ID(id),
      Condition(condition),
      Current_Count(currentCount),
      Reward_Gold(rewardGold),
      TargetId(targetId),
      TargetCount(targetCount),
      Name(std::move(name)),
      Desc(std::move(desc)),
      Q_Type(qType) {}

// Goes through the nine-argument constructor, so a field added to the class is copied only once
// that constructor and this call both take it.
Quest_Info Quest_Info::Clone() const {
    return Quest_Info(ID, Condition, Current_Count, Reward_Gold, TargetId, TargetCount, Name, Desc, Q_Type);
}

bool Quest_Info::Set_Id(std::string_view text) { return SetInt(ID, text); }
bool Quest_Info::Set_TargetCount(std::string_view text) { return SetInt(TargetCount, text); }
bool Quest_Info::Set_Condition_Var(std::string_view text) { return SetInt(TargetId, text); }
bool Quest_Info::Set_Reward_Gold(std::string_view text) { return SetInt(Reward_Gold, text); }
bool Quest_Info::Set_Q_Type(std::string_view text) { return SetInt(Q_Type, text); }
bool Quest_Info::Set_I_id(std::string_view text) { return SetInt(I_Id, text); }
bool Quest_Info::Set_Current_Count(std::string_view text) { return SetInt(Current_Count, text); }
bool Quest_Info::Set_Receive_Date(std::string_view text) { return SetDate(Receive_Date, text); }
bool Quest_Info::Set_Cleared_Date(std::string_view text) { return SetDate(Cleared_Date, text); }

// Parses for itself because Condition is a plain enum, which SetInt's ObscuredInt parameter cannot
// take.
bool Quest_Info::Set_Condition(std::string_view text) {
    const auto v = ParseCellInt(text);
    if (!v) return false;
    Condition = static_cast<Quest_Action>(*v);
    return true;
}

}  // namespace game
