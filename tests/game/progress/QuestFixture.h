/*
 * Prepares a loaded quest manager and a user record for each test that derives from it. The
 * constructor stores the quest sheet, initialises the manager from it and then points the hooks at
 * the fixture's own members. A test fills the record's slots, calls the manager, and reads the
 * result back from the record, the hook counts and the achievement list. The hooks capture the
 * fixture, so they must not be called once it is destroyed.
 */
#pragma once
// A quest manager over a small master list, wired to a user record held by the test, with hooks
// that count their calls.
#include <map>
#include <string>
#include <vector>

#include "game/progress/QuestManager.h"
#include "tests/game/data/DataFixture.h"

namespace gametest {

class QuestFixture : public DataFixture {
public:
    using A = game::Quest_Action;

    QuestFixture() {
        AddSheet("QuestList", {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type"},
                 {{"1", "First Steps", "Run 500 m in total.", "1", "500", "0", "50", "0"},
                  {"2", "Savanna Sprint", "Run 2000 m in one run.", "1", "2000", "0", "80", "1"},
                  {"8", "Hopper", "Land on 30 animals.", "2", "30", "0", "60", "0"},
                  {"9", "Zebra Rider", "Land on 10 zebras.", "2", "10", "101", "70", "0"},
                  {"15", "Jungle Herd", "Land 20 times in the jungle.", "6", "20", "2", "60", "0"},
                  {"20", "Coin Collector", "Collect 100 coins.", "7", "100", "300001", "50", "0"},
                  {"23", "Fever Fan", "Start fever 3 times.", "8", "3", "0", "90", "0"},
                  {"27", "Danger Dodger", "Pass 5 dangerous animals.", "10", "5", "100000", "80", "1"}});
        manager = &game::QuestManager::Instance();
        // The sheet has to be stored before this call, because a later Mgr_Init does not read it
        // again.
        manager->Mgr_Init();
        manager->Hooks.User = [this] { return &user; };
        manager->Hooks.Refresh_Quest_Panel = [this] { ++calls["Refresh_Quest_Panel"]; };
        manager->Hooks.Force_Refresh_Alarm = [this] { ++calls["Force_Refresh_Alarm"]; };
        manager->Hooks.Refresh_Gold = [this] { ++calls["Refresh_Gold"]; };
        manager->Hooks.Play_QuestClear = [this] { ++calls["Play_QuestClear"]; };
        manager->Hooks.Check_Regular_Ad = [this] {
            ++calls["Check_Regular_Ad"];
            return regularAdDue;
        };
        manager->Hooks.Show_Full_Ads = [this] { ++calls["Show_Full_Ads"]; };
        manager->Hooks.Report_Achievement = [this](std::string_view id) { achievements.emplace_back(id); };
    }

    // A daily slot holding a copy of master quest `id` with `count` progress (id 0: an empty slot).
    game::Quest_Info Slot(int id, int count = 0) const {
        // Only ids from the sheet above may be passed: Find_Master returns null for others, and
        // the result is used at once.
        if (id == 0) return {};
        game::Quest_Info q = manager->Find_Master(id)->Clone();
        q.Current_Count = count;
        return q;
    }
    // A quest of its own (not from the master list).
    static game::Quest_Info Quest(A condition, int targetId, int targetCount = 100, int qType = 0, int count = 0) {
        // The count comes last here but third in the constructor. ID 99 is not in the master list,
        // and being other than 0 it marks a filled slot.
        return game::Quest_Info(99, condition, count, 10, targetId, targetCount, "q", "d", qType);
    }
    int SlotCount(std::size_t slot) const { return user.Receive_Quests()[slot].Current_Count; }

    game::User_Info user;
    game::QuestManager* manager = nullptr;
    // Reading a name that was never called gives 0 but also adds it to the map, so compare the
    // whole map before looking up single names.
    std::map<std::string, int> calls;
    std::vector<std::string> achievements;
    // The ad hook reads this flag when it is called, so a test can set it at any point before
    // that.
    bool regularAdDue = false;
};

}  // namespace gametest
