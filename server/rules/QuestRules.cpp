/*
 * Turns the quest progress a client reports into checked entries and bounds what one run may
 * claim. ParseQuestProgress reads the JSON text and throws BadRequest at the first malformed part,
 * so its caller gets the whole list or nothing. MaxRunGold and ProgressAllowed then work on plain
 * numbers, with limits that grow with the run's score and come from Settings. The functions keep
 * no state between calls.
 */
#include "server/rules/QuestRules.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/Sheet.h"
#include "server/Form.h"

namespace server {
namespace {

// Accepts a JSON integer or a string that ParseInt32 can read; a fraction such as 3.0, a boolean
// or null gives nullopt. The 32-bit range keeps the later cast of Id to int lossless.
std::optional<std::int64_t> ReadInt(const nlohmann::json& v) {
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return n;
    }
    if (v.is_number_unsigned()) return std::nullopt;  // above the signed range
    if (v.is_string()) {
        const auto n = common::ParseInt32(v.get_ref<const std::string&>());
        if (n) return *n;
    }
    return std::nullopt;
}

}  // namespace

std::vector<ReportedQuest> ParseQuestProgress(const std::string& text, int maxSlots, const char* fieldName) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // turns into BadRequest.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw BadRequest(fieldName, std::string(fieldName) + " is not a JSON object");
    const auto it = doc.find("Quests");
    if (it == doc.end() || !it->is_array()) throw BadRequest(fieldName, std::string(fieldName) + " has no Quests array");
    if (static_cast<int>(it->size()) > maxSlots)
        throw BadRequest(fieldName, std::string(fieldName) + " has more entries than there are quest slots");
    std::vector<ReportedQuest> out;
    int slot = 0;
    for (const auto& e : *it) {
        if (!e.is_object()) throw BadRequest(fieldName, std::string(fieldName) + ": a quest entry is not an object");
        ReportedQuest q;
        // The slot is the entry's position in the array, so the order of the entries matters.
        q.slot = slot++;
        std::int64_t numbers[2] = {0, 0};
        const char* keys[2] = {"Id", "Value"};
        for (int i = 0; i < 2; ++i) {
            const auto k = e.find(keys[i]);
            if (k == e.end()) throw BadRequest(fieldName, std::string(fieldName) + ": a quest entry has no " + keys[i]);
            const auto n = ReadInt(*k);
            if (!n) throw BadRequest(fieldName, std::string(fieldName) + ": " + keys[i] + " is not a whole number");
            numbers[i] = *n;
        }
        q.questId = static_cast<int>(numbers[0]);
        q.value = numbers[1];
        // I_id and the two dates are optional and not kept; only their type is checked when
        // present.
        if (const auto k = e.find("I_id"); k != e.end() && !ReadInt(*k))
            throw BadRequest(fieldName, std::string(fieldName) + ": I_id is not a whole number");
        for (const char* key : {"Date", "Cleared_Date"}) {
            const auto k = e.find(key);
            if (k != e.end() && !k->is_string())
                throw BadRequest(fieldName, std::string(fieldName) + ": " + key + " is not a text");
        }
        out.push_back(q);
    }
    return out;
}

// With an allowance of 50 and 2 gold per metre, a score of 100 gives 250, or 500 when buffed.
std::int64_t MaxRunGold(std::int64_t score, bool buffed, const Settings& s) {
    const std::int64_t base = s.goldAllowance + s.goldPerMetre * score;
    return buffed ? base * 2 : base;
}

bool ProgressAllowed(const common::QuestDef& quest, std::int64_t stored, std::int64_t reported, const RunFacts& run,
                     const Settings& s) {
    if (reported < 0) return false;
    // Coin pickups count for every quest that targets coins, whatever its kind; each pickup pays at
    // least one gold, and a buff doubles both, so the run's gold bounds them.
    const std::int64_t coinPart = quest.targetId == common::kTargetCoin ? run.gold : 0;
    if (quest.condition == common::Quest_Action::Distance_Check) {
        // Without coins, a stored 500 and a score of 300 let an accumulating quest report 500 to
        // 800. Other types may report the unchanged 500 or anything from 0 to 300, but not 400.
        if (quest.qType == common::kQuestTypeAccumulate) {
            const std::int64_t gain = reported - stored;
            return gain >= 0 && gain <= run.score + coinPart;
        }
        // Other types take the last run's distance (and single-run ones fall back to 0 below target).
        return reported == stored || reported <= run.score + coinPart;
    }
    const std::int64_t bound = coinPart + s.questEventAllowance + s.questEventsPerMetre * run.score;
    // For a single-run quest with a target of 10, a stored 7 may drop to 0, but not to 3, and a
    // stored 10 may not drop.
    if (reported >= stored) return reported - stored <= bound;
    // Going back is only the end-of-run reset of a single-run quest that had not reached its target.
    return quest.qType == common::kQuestTypeSingleRun && reported == 0 && stored < quest.targetCount;
}

}  // namespace server
