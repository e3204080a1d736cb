#pragma once
// The protocol client's parts of the headless dump: the user record and the requests sent.
#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
}

namespace game {

// The user record under its field names: {"User_Code", "User_nick", "Auth", "User_id", "User_Gold",
// "User_Cash", "Box_count", "User_Name", "User_Email", "No_ads", "Double_gold", "Quest_reset",
// "Restart", "Buff_Time", "Refreshed_Time", "Regularly_Time", "Gold_buffed", "Daily_reward",
// "Theme_Top_Score" (null until loaded), "Receive_Quests" and "Receive_wquests" (each entry
// {"ID", "I_Id", "Current_Count", "TargetCount", "Receive_Date", "Cleared_Date"}), "data_loaded"}.
// Null while there is no protocol client.
nlohmann::json DumpUser(engine::Engine& engine);

// The requests posted, oldest first: [{"command", "path", "fields": [[name, value], ...], "frame"}].
// Empty while there is no protocol client.
nlohmann::json DumpSent(engine::Engine& engine);

}  // namespace game
