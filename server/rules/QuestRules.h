// What the quest progress a client reports may be, given the run it comes with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Tables.h"
#include "server/Settings.h"

namespace server {

// What the server knows of the run a progress report comes with (all zero for a report without a run).
struct RunFacts {
    std::int64_t score = 0;  // metres
    std::int64_t gold = 0;   // coins the run reports
};

// One slot of the client's quest progress text.
struct ReportedQuest {
    int slot = 0;            // position in the array (the slot the entry stands for)
    int questId = 0;         // 0: the client holds no quest there
    std::int64_t value = 0;
};

// Parses the quest progress text: {"Quests":[{"I_id":0,"Id":"5","Value":"3","Date":"...",
// "Cleared_Date":"..."}, ...]}. `Id` and `Value` may be JSON numbers or decimal texts; the dates are
// read and not used (the server keeps its own). Throws BadRequest (field `fieldName`) when the text is
// not of that shape or holds more than `maxSlots` entries.
std::vector<ReportedQuest> ParseQuestProgress(const std::string& text, int maxSlots, const char* fieldName);

// True when a quest can go from `stored` to `reported` in one report with the given run.
bool ProgressAllowed(const common::QuestDef& quest, std::int64_t stored, std::int64_t reported, const RunFacts& run,
                     const Settings& settings);

// The most gold a run of this many metres can report.
std::int64_t MaxRunGold(std::int64_t score, bool buffed, const Settings& settings);

}  // namespace server
