// libFuzzer entry for the quest manager's reply handlers, on their own (no protocol client): the
// first byte picks the handler, the rest is the reply text. Each input runs against a fresh engine
// with a small master list and a user record holding three daily slots and two weekly ones.
//
// Checked on every input: no crash or sanitizer report; a refused reply leaves the record exactly as
// it was and leaves no working list behind; an applied one keeps the daily list at three slots (the
// weekly list within its bound) and every quest it holds is empty or from the master list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "common/Sheet.h"
#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Resources.h"
#include "game/progress/QuestManager.h"

namespace {

std::string MasterSheet() {
    common::Sheet sheet;
    sheet.headers = {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type"};
    sheet.rows = {{"1", "First Steps", "d", "1", "500", "0", "50", "0"},
                  {"5", "Hopper", "d", "2", "30", "0", "60", "0"},
                  {"20", "Coins", "d", "7", "100", "300001", "50", "0"},
                  {"27", "Dodger", "d", "10", "5", "100000", "80", "1"}};
    return common::EncodeSheet(sheet);
}

std::string Describe(const std::vector<game::Quest_Info>& list) {
    std::string out;
    for (const auto& q : list) {
        out += std::to_string(q.ID) + "," + std::to_string(static_cast<int>(q.Condition)) + "," +
               std::to_string(q.Current_Count) + "," + std::to_string(q.TargetId) + "," +
               std::to_string(q.TargetCount) + "," + std::to_string(q.Q_Type) + "," + q.Name + "," +
               common::FormatDateTime(q.Receive_Date) + "," + common::FormatDateTime(q.Cleared_Date) + ";";
    }
    return out;
}

std::string Snapshot(const game::User_Info& u) {
    std::string out = Describe(u.Receive_Quests()) + "|" + Describe(u.Receive_wquests()) + "|" +
                      std::to_string(u.User_Gold()) + "|" + common::FormatDateTime(u.Refreshed_Time()) + "|";
    for (const auto& t : u.Theme_Top_Score()) out += std::to_string(t) + ",";
    return out;
}

bool FromMaster(const game::QuestManager& m, const std::vector<game::Quest_Info>& list) {
    for (const auto& q : list) {
        if (q.ID != 0 && m.Find_Master(q.ID) == nullptr) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned pick = data[0] % 4u;
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);

    engine::Engine e;
    e.log().SetMemoryLimit(64);
    auto& resources = e.AddService(std::make_unique<engine::Resources>(e.log()));
    e.AddService(std::make_unique<engine::Prefs>(e.log()));
    resources.AddMemory("Data/QuestList", MasterSheet());

    game::QuestManager& m = game::QuestManager::Instance();
    m.Mgr_Init();
    game::User_Info user;
    m.Hooks.User = [&user] { return &user; };
    int hookCalls = 0;
    m.Hooks.Refresh_Quest_Panel = [&hookCalls] { ++hookCalls; };
    m.Hooks.Refresh_Gold = [&hookCalls] { ++hookCalls; };
    m.Hooks.Check_Regular_Ad = [&hookCalls] {
        ++hookCalls;
        return true;
    };
    m.Hooks.Show_Full_Ads = [&hookCalls] { ++hookCalls; };

    std::vector<game::Quest_Info> daily(3);
    daily[0] = m.Find_Master(5)->Clone();
    daily[0].Current_Count = 7;
    daily[2] = m.Find_Master(27)->Clone();
    user.Receive_Quests(daily);
    user.Receive_wquests(std::vector<game::Quest_Info>(2));
    user.User_Gold(900);
    user.Theme_Top_Score({0, 1, 2, 3, 4});
    const std::string before = Snapshot(user);

    bool applied = false;
    switch (pick) {
        case 0: applied = m.Refresh_Quest_List(reply); break;
        case 1: applied = m.Execute_Quest_Clear(reply); break;
        case 2: applied = m.Execute_Game_Clear(reply); break;
        default: applied = m.Refresh_WQuest_List(reply); break;
    }

    if (!applied) {
        if (Snapshot(user) != before || hookCalls != 0 || !m.Received_Quests.empty()) std::abort();
        return 0;
    }
    if (user.Receive_Quests().size() != 3) std::abort();
    if (user.Receive_wquests().size() < 2 || user.Receive_wquests().size() > game::QuestManager::kMaxWeeklySlots)
        std::abort();
    if (!FromMaster(m, user.Receive_Quests()) || !FromMaster(m, user.Receive_wquests())) std::abort();
    if (user.Theme_Top_Score().size() != 5 || user.Theme_Top_Score()[0] != 0) std::abort();
    // The record's own summaries stay computable.
    (void)m.isAlarmed();
    (void)m.Show_Quest_Info();
    return 0;
}
