#pragma once
// The daily quests: the quest master list (the sheet "Data/QuestList"), the counting of a run's
// events into the user's daily list, the progress text sent with a run result, and the server's
// quest replies applied to the user record.
//
// The manager reaches what other subsystems own through QuestManager::Hooks, which the protocol
// client and the lobby wire when they come up:
//   Hooks.User                 the one user record (NetworkingManager::Instance().User());
//   Hooks.Refresh_Quest_Panel  LobbyManager::Refresh_Quest_Panel;
//   Hooks.Force_Refresh_Alarm  LobbyManager::Force_Refresh_Alarm;
//   Hooks.Refresh_Gold         LobbyManager::Refresh_Gold;
//   Hooks.Play_QuestClear      the effect sound QuestClear;
//   Hooks.Check_Regular_Ad     LobbyManager::Check_Regular_Ad;
//   Hooks.Show_Full_Ads        GoogleAdManager::Show_Full_Ads;
//   Hooks.Report_Achievement   report a game-service achievement as complete (progress 100) by the
//                              ids below.
// An unset hook is skipped; without a user record tracking does nothing and replies are refused.
//
// Replies are outside input. A reply handler returns false when it cannot apply the reply (not JSON,
// not an object, a list that is not an array, a missing or non-integer field, a date it cannot read,
// a quest id not in the master list, more entries than the list has slots): the record then stays
// exactly as it was and an error line is logged. The caller (the protocol client's dispatcher) answers
// false with the forced-quit popup Force_Quit_By_Client, term kUnreadableReplyTerm.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "game/progress/Quest_Info.h"
#include "game/progress/User_Info.h"

namespace game {

struct QuestHooks {
    std::function<User_Info*()> User;
    std::function<void()> Refresh_Quest_Panel;
    std::function<void()> Force_Refresh_Alarm;
    std::function<void()> Refresh_Gold;
    std::function<void()> Play_QuestClear;
    std::function<bool()> Check_Regular_Ad;
    std::function<void()> Show_Full_Ads;
    std::function<void(std::string_view achievementId)> Report_Achievement;
};

class QuestManager : public engine::Cloneable<QuestManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "QuestManager";
    // The term of the popup that the caller shows when a reply cannot be applied.
    static constexpr std::string_view kUnreadableReplyTerm = "Error_Need_Client_Patch";

    // Lifetime counters in the preferences store.
    static constexpr std::string_view kFeverCountKey = "Fever_Count";
    static constexpr std::string_view kFeverHitCountKey = "Fever_Hit_Count";
    static constexpr std::string_view kThemeNPCCountSuffix = "ThemeNPCCount";  // "<theme>ThemeNPCCount"
    static constexpr int kFeverAchievementCount = 500;
    static constexpr int kFeverHitAchievementCount = 10000;
    static constexpr int kThemeLandingAchievementCount = 10000;

    // Game-service achievement ids reported through Hooks.Report_Achievement.
    static constexpr std::string_view kFeverAchievement = "achievement_fever_500";
    static constexpr std::string_view kFeverHitAchievement = "achievement_fever_hit_10000";
    // "achievement_theme<n>_landings_10000" for themes 1-4; empty for any other theme.
    static std::string ThemeLandingAchievement(int theme);

    // The weekly list grows to take a reply's entries (nothing else fills it), up to this many slots.
    static constexpr std::size_t kMaxWeeklySlots = 16;

    bool isLoadInfo = false;
    std::vector<Quest_Info> Master_Quests;
    // The list a reply handler is working on: a copy of the record's daily or weekly list that is
    // stored back only when the whole reply could be applied.
    std::vector<Quest_Info> Received_Quests;
    QuestHooks Hooks;

    // The one instance (an object "QuestManager" that survives scene changes, made on first use).
    static QuestManager& Instance();

    void Awake() override;
    void Start() override;

    // Loads the master list once; a second call does nothing.
    void Mgr_Init();
    // Sets column `num` of master entry `index` from `s`; false when the text cannot be read.
    bool AddQuest(int index, int num, const std::string& s);
    // The master quest with that id, or nullptr.
    const Quest_Info* Find_Master(int id) const;

    // ---- run events ----
    void Quest_Tracking(int value, Quest_Action Action_Type);
    void Quest_Tracking(int id, int value, Quest_Action Action_Type);
    void Counting(int value, Quest_Action Action);
    void Coinning(int value);
    void Clearing(int value);
    void Counting(int map_id, int value, Quest_Action Action);
    void Checking(int map_id, int value);
    void Single_Play_Check();

    // A daily quest waits to be cleared (an id and a count at or above its target).
    bool isAlarmed() const;
    // {"Quests":[{"I_id":0,"Id":"5","Value":"3","Date":"...","Cleared_Date":"..."}, ...]}
    std::string Show_Quest_Info() const;

    // ---- replies (true when applied) ----
    [[nodiscard]] bool Refresh_Quest_List(std::string_view Result);   // Quest_List, Quest_Get, Quest_Set
    [[nodiscard]] bool Execute_Quest_Clear(std::string_view Result);  // Quest_Clear
    [[nodiscard]] bool Execute_Game_Clear(std::string_view Result);   // Game_Clear
    [[nodiscard]] bool Refresh_WQuest_List(std::string_view Result);  // WQuest_List

private:
    User_Info* User() const;
    int RaiseCounter(std::string_view key);
    void Report(std::string_view achievementId) const;
    bool Refuse(std::string_view handler, const std::string& why);
};

}  // namespace game
