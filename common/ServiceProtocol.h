// The game server's paths beside the game protocol: the house ads' view tokens, the analytics
// batches, friend codes and links, achievements and leaderboards, and the runs' replays. They are
// posted like the protocol's commands (a URL-encoded form, a JSON reply, the same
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
inline constexpr std::string_view Run_Start = "ZB_Replay/Run_Start";    // User_Code
inline constexpr std::string_view Run_Replay = "ZB_Replay/Run_Replay";  // User_Code, Replay (base64)
// Friend codes and links.
inline constexpr std::string_view Friend_Code = "ZB_Social/Friend_Code";  // User_Code
inline constexpr std::string_view Friend_Add = "ZB_Social/Friend_Add";    // User_Code, Friend_Code
inline constexpr std::string_view Friends = "ZB_Social/Friends";          // User_Code
// Achievements and leaderboards.
inline constexpr std::string_view Achieve = "ZB_Game/Achieve";            // User_Code, Achievement
inline constexpr std::string_view Achievements = "ZB_Game/Achievements";  // User_Code
inline constexpr std::string_view Score = "ZB_Game/Score";                // User_Code, Board, Score
inline constexpr std::string_view Leaderboard = "ZB_Game/Leaderboard";    // User_Code, Board
}  // namespace servicepath

namespace servicefield {
inline constexpr std::string_view Ad_Type = "Ad_Type";
inline constexpr std::string_view Ad_Token = "Ad_Token";
inline constexpr std::string_view Events = "Events";
inline constexpr std::string_view Replay = "Replay";
inline constexpr std::string_view Friend_Code = "Friend_Code";
inline constexpr std::string_view Achievement = "Achievement";
inline constexpr std::string_view Board = "Board";
inline constexpr std::string_view Score = "Score";
}  // namespace servicefield

// Keys of their replies.
namespace servicereply {
inline constexpr std::string_view Ad_Token = "Ad_Token";
inline constexpr std::string_view Creative = "Creative";
inline constexpr std::string_view Length = "Length";                  // seconds the ad runs
inline constexpr std::string_view Closable_After = "Closable_After";  // seconds before it may be closed
inline constexpr std::string_view Stored = "Stored";                  // events stored from a batch
inline constexpr std::string_view Run_Ticket = "Run_Ticket";          // a run's ticket, 32 hex digits
inline constexpr std::string_view Verified = "Verified";              // 1: a replay, a ranking entry
inline constexpr std::string_view Score = "Score";                    // the verified run's metres
inline constexpr std::string_view Gold = "Gold";                      // and coins
inline constexpr std::string_view Result = "Result";
inline constexpr std::string_view Friend_Code = "Friend_Code";
inline constexpr std::string_view Friend = "Friend";
inline constexpr std::string_view data = "data";        // the friend list, as Friends_Ranking reads it
inline constexpr std::string_view id = "id";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view Achievement = "Achievement";
inline constexpr std::string_view Achievements = "Achievements";
inline constexpr std::string_view Unlocked = "Unlocked";
inline constexpr std::string_view Best = "Best";
inline constexpr std::string_view Board = "Board";
inline constexpr std::string_view Scores = "Scores";
inline constexpr std::string_view Mine = "Mine";
}  // namespace servicereply

// The friend-list id of a friend code ("friend:K7Q2M9XD"): Friends_Ranking reads such an id as the
// account of that code.
inline constexpr std::string_view kFriendIdPrefix = "friend:";

std::span<const Command> ServiceCommands();
// The service command at `path` (a leading "/" is accepted), or nullptr.
const Command* FindServiceCommandByPath(std::string_view path);

}  // namespace common
