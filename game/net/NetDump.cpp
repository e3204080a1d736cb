/*
 * Turns the protocol client's state into JSON without changing it. DumpUser copies the user record
 * field by field, with QuestList for its two quest lists, and DumpSent lists the recorded
 * requests. Both look the client up with TryManager and cope with its absence.
 */
#include "game/net/NetDump.h"

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "game/net/NetworkingManager.h"

namespace game {

namespace {

// Unwraps each guarded number with get() and writes dates as text. An empty list gives [], not
// null.
nlohmann::json QuestList(const std::vector<Quest_Info>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const Quest_Info& q : list) {
        // The nested braces make one JSON object per quest, because every inner pair starts with a
        // string key.
        out.push_back({{"ID", q.ID.get()},
                       {"I_Id", q.I_Id.get()},
                       {"Current_Count", q.Current_Count.get()},
                       {"TargetCount", q.TargetCount.get()},
                       {"Receive_Date", common::FormatDateTime(q.Receive_Date)},
                       {"Cleared_Date", common::FormatDateTime(q.Cleared_Date)}});
    }
    return out;
}

}  // namespace

nlohmann::json DumpUser(engine::Engine& engine) {
    const NetworkingManager* net = engine.TryManager<NetworkingManager>();
    if (net == nullptr) return nullptr;
    const User_Info& u = net->User();
    // Stays null while no score is loaded, so a reader can tell that state from a list of zeros.
    nlohmann::json scores = nullptr;
    if (!u.Theme_Top_Score().empty()) {
        scores = nlohmann::json::array();
        for (const auto& s : u.Theme_Top_Score()) scores.push_back(s.get());
    }
    return {{"User_Code", u.User_Code()},
            {"User_nick", u.User_nick()},
            {"Auth", static_cast<int>(u.Auth())},
            {"User_id", u.User_id()},
            {"User_Gold", u.User_Gold()},
            {"User_Cash", u.User_Cash()},
            {"Box_count", u.Box_count()},
            {"User_Name", u.User_Name()},
            {"User_Email", u.User_Email()},
            {"No_ads", u.No_ads()},
            {"Double_gold", u.Double_gold()},
            {"Quest_reset", u.Quest_reset()},
            {"Restart", u.Restart()},
            {"Buff_Time", common::FormatDateTime(u.Buff_Time())},
            {"Refreshed_Time", common::FormatDateTime(u.Refreshed_Time())},
            {"Regularly_Time", common::FormatDateTime(u.Regularly_Time())},
            {"Gold_buffed", u.Gold_buffed()},
            {"Daily_reward", u.Daily_reward()},
            {"Theme_Top_Score", scores},
            {"Receive_Quests", QuestList(u.Receive_Quests())},
            {"Receive_wquests", QuestList(u.Receive_wquests())},
            {"data_loaded", net->check_data_load()}};
}

// Shows what the client still holds: its record drops the oldest entries beyond a limit, and it
// leaves out the run ticket and replay posts, which are not entered there.
nlohmann::json DumpSent(engine::Engine& engine) {
    nlohmann::json out = nlohmann::json::array();
    const NetworkingManager* net = engine.TryManager<NetworkingManager>();
    if (net == nullptr) return out;
    for (const auto& s : net->sentRequests()) {
        nlohmann::json fields = nlohmann::json::array();
        // On an array, this pushes the two-element array [name, value]. Pairs keep the order of
        // the form and would keep a repeated name, which an object would not.
        for (const auto& [name, value] : s.fields) fields.push_back({name, value});
        nlohmann::json entry = {{"command", s.command}, {"path", s.path}, {"fields", fields}, {"frame", s.frame}};
        // Whether the request showed an ID token (the token itself is never written out).
        if (s.bearer) entry["bearer"] = true;
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace game
