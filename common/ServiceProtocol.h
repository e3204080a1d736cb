// The game server's paths beside the game protocol: the house ads' view tokens, the analytics
// batches and the runs' replays. They are posted like the protocol's commands (a URL-encoded form, a JSON reply, the same
// rejection markers) and carry the account's User_Code; their Command entries have the id Null.
#pragma once

#include <span>
#include <string_view>

#include "common/Protocol.h"

namespace common {

namespace servicepath {
inline constexpr std::string_view Ad_Start = "ZB_Ads/Ad_Start";    // User_Code, Ad_Type
inline constexpr std::string_view Ad_Finish = "ZB_Ads/Ad_Finish";  // User_Code, Ad_Token
inline constexpr std::string_view Events = "ZB_Stats/Events";      // User_Code, Events (JSON array)
inline constexpr std::string_view Run_Replay = "ZB_Replay/Run_Replay";  // User_Code, Replay (base64)
}  // namespace servicepath

namespace servicefield {
inline constexpr std::string_view Ad_Type = "Ad_Type";
inline constexpr std::string_view Ad_Token = "Ad_Token";
inline constexpr std::string_view Events = "Events";
inline constexpr std::string_view Replay = "Replay";
}  // namespace servicefield

// Keys of their replies.
namespace servicereply {
inline constexpr std::string_view Ad_Token = "Ad_Token";
inline constexpr std::string_view Creative = "Creative";
inline constexpr std::string_view Length = "Length";                  // seconds the ad runs
inline constexpr std::string_view Closable_After = "Closable_After";  // seconds before it may be closed
inline constexpr std::string_view Stored = "Stored";                  // events stored from a batch
inline constexpr std::string_view Verified = "Verified";              // 1: a replay, a ranking entry
inline constexpr std::string_view Score = "Score";                    // the verified run's metres
inline constexpr std::string_view Gold = "Gold";                      // and coins
}  // namespace servicereply

std::span<const Command> ServiceCommands();
// The service command at `path` (a leading "/" is accepted), or nullptr.
const Command* FindServiceCommandByPath(std::string_view path);

}  // namespace common
