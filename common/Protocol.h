// The game server protocol, shared by the protocol client and the server: the commands, the path and
// the form fields (in order) of each, the keys of the replies, and the markers with which the server
// rejects a request that carries tampered or malformed client data.
//
// Every command is an HTTP POST of a URL-encoded form (UTF-8) to the base address followed by the
// command's path. Replies are JSON objects, except the user data, which is XML.
//
// Rejections. A reply that rejects the client's data carries one of the rejection markers inside its
// text (the server sends a JSON object whose key `Rejected` holds the marker, with a `Reason` and a
// `Message` beside it); a reply whose whole text is kRejectedReply is a rejection too. The client
// answers either with its forced-quit popup and routes nothing. Tampered data (a value no run could
// give, an id that does not exist) comes back with HTTP status 200 so the client shows the cracking
// popup; a malformed form (missing or extra fields, a number that is not a number, bad UTF-8, a body
// that is too large) comes back with status 400 or 413 and the bad-request marker.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/Tables.h"

namespace common {

// The server commands. Each request carries one; its reply is routed back by the member name.
enum class Protocol : int {
    Conn_Test = -1,
    Null = 0,
    User_Data = 1,
    Quest_Get = 2,
    Quest_Set = 3,
    Quest_Clear = 4,
    Auth_Change = 5,
    Quest_List = 6,
    Box_Open = 7,
    Buy_Box = 8,
    Game_Clear = 9,
    Gold_Cheat = 10,
    Get_Ranking = 12,
    Set_Nick = 13,
    Friends_Ranking = 16,
    Gold_Buff = 17,
    WQuest_List = 19,
    L_Bonus = 20,
};

// Sign-in kinds; also the value of the form field `Auth_Type` and of the preference `IsAuth`.
enum class Auth_Type : int { Guest = 0, Google = 1, FaceBook = 2, Apple = 3 };
inline constexpr int kAuthTypeMin = 0;
inline constexpr int kAuthTypeMax = 3;

// How a form field's text is read by the server.
enum class FieldKind {
    Text,     // free UTF-8 text
    Integer,  // a decimal whole number ("-"? digits)
    Json,     // JSON text
};

struct FormField {
    std::string_view name;
    FieldKind kind = FieldKind::Text;
    // Set for the fields whose value is a constant of the protocol (`pid`).
    std::optional<int> constant;
};

struct Command {
    Protocol id;
    std::string_view name;              // the member name, as replies are routed by it
    std::string_view path;              // relative to the base address (no leading "/")
    std::span<const FormField> fields;  // in the order they are sent
    bool showsLoading = false;          // the request shows the loading indicator
};

// Every command that has a path, in the order of the enumeration (Null has none).
std::span<const Command> Commands();

// The command of a member, or nullptr (Null has no command).
const Command* FindCommand(Protocol id);
// The command whose path equals `path` ("ZB_User/Game_End"; a leading "/" is accepted), or nullptr.
const Command* FindCommandByPath(std::string_view path);
// The member whose name equals `name` exactly; Protocol::Null when none does.
Protocol FindProtocol(std::string_view name);
// The member name ("Game_Clear"); "Null" for a value that is not a member.
std::string_view ProtocolName(Protocol id);

// Form field names.
namespace field {
inline constexpr std::string_view User_Code = "User_Code";
inline constexpr std::string_view Auth_Type = "Auth_Type";
inline constexpr std::string_view In_id = "In_id";
inline constexpr std::string_view In_ids = "In_ids";
inline constexpr std::string_view isAd = "isAd";
inline constexpr std::string_view pid = "pid";
inline constexpr std::string_view Quest_Info = "Quest_Info";
inline constexpr std::string_view User_Mail = "User_Mail";
inline constexpr std::string_view Unique_Code = "Unique_Code";
inline constexpr std::string_view Gold = "Gold";
inline constexpr std::string_view Score = "Score";
inline constexpr std::string_view Theme = "Theme";
inline constexpr std::string_view Nick = "Nick";
inline constexpr std::string_view Id = "Id";
inline constexpr std::string_view Char_Id = "Char_Id";
inline constexpr std::string_view nickname = "nickname";
inline constexpr std::string_view Request_Nick = "Request_Nick";
inline constexpr std::string_view data = "data";
}  // namespace field

// The constant `pid` values.
inline constexpr int kConnTestPid = 3;
inline constexpr int kQuestGetPid = 1;

// Keys of the JSON replies.
namespace reply {
inline constexpr std::string_view Quests = "Quests";
inline constexpr std::string_view Next_Time = "Next_Time";
inline constexpr std::string_view User_Info = "User_Info";
inline constexpr std::string_view UserGold = "UserGold";
inline constexpr std::string_view Gold = "Gold";
inline constexpr std::string_view Box_Count = "Box_Count";
inline constexpr std::string_view New_Char = "New_Char";
inline constexpr std::string_view New_Effect = "New_Effect";
inline constexpr std::string_view Characters = "Characters";
inline constexpr std::string_view Effects = "Effects";
inline constexpr std::string_view Ranking = "Ranking";
inline constexpr std::string_view MyRanking = "MyRanking";
inline constexpr std::string_view Friends = "Friends";
inline constexpr std::string_view Nick = "Nick";
inline constexpr std::string_view Gold_Time = "Gold_Time";
inline constexpr std::string_view L_Bonus = "L_Bonus";
// Quest entries (replies and the quest progress text).
inline constexpr std::string_view Id = "Id";
inline constexpr std::string_view I_id = "I_id";
inline constexpr std::string_view Value = "Value";
inline constexpr std::string_view Date = "Date";
inline constexpr std::string_view Cleared_Date = "Cleared_Date";
// Ranking entries.
inline constexpr std::string_view Rank = "Rank";
inline constexpr std::string_view Score = "Score";
inline constexpr std::string_view Char_Id = "Char_Id";
inline constexpr std::string_view User_Nick = "User_Nick";
inline constexpr std::string_view Auth_Type = "Auth_Type";
// Owned items in `Characters` / `Effects` arrays.
inline constexpr std::string_view char_id = "char_id";
inline constexpr std::string_view eff_id = "eff_id";
// Rejections.
inline constexpr std::string_view Rejected = "Rejected";
inline constexpr std::string_view Reason = "Reason";
inline constexpr std::string_view Message = "Message";
}  // namespace reply

// The run result's best-distance key of theme n: n followed by "TScore" ("1TScore").
std::string ThemeScoreKey(int theme);

// The user-data XML: element and attribute names.
namespace userdata {
inline constexpr std::string_view Root = "user_data";
inline constexpr std::string_view User_Info = "User_Info";
inline constexpr std::string_view Char_Info = "Char_Info";
inline constexpr std::string_view Effect_Info = "Effect_Info";
inline constexpr std::string_view Quest = "Quest";
inline constexpr std::string_view Info = "Info";
inline constexpr std::string_view Id = "Id";
inline constexpr std::string_view Nick = "Nick";
inline constexpr std::string_view Gold = "Gold";
inline constexpr std::string_view Cash = "Cash";
inline constexpr std::string_view Box_Count = "Box_Count";
inline constexpr std::string_view pack_1 = "pack_1";
inline constexpr std::string_view pack_2 = "pack_2";
inline constexpr std::string_view pack_3 = "pack_3";
inline constexpr std::string_view No_Ads = "No_Ads";
inline constexpr std::string_view Daily_Reward = "Daily_Reward";
inline constexpr std::string_view Gold_buff = "Gold_buff";
inline constexpr std::string_view Ref_Time = "Ref_Time";
}  // namespace userdata

// "Theme_" + n + "Rank" (the user-data attribute of theme n's best distance).
std::string ThemeRankAttribute(int theme);
// "Quest" + slot (the user-data attribute of a daily slot).
std::string QuestSlotAttribute(int slot);

// The number of daily quest slots.
inline constexpr int kDailyQuestSlots = 3;
// Theme indexes that runs and rankings use.
inline constexpr int kThemeMin = 1;
inline constexpr int kThemeMax = kThemeCount;

// --- Rejection markers --------------------------------------------------------------------------

// Contained in a reply that rejects tampered client data (a value that no run can give, an id that
// does not exist, a command the server refuses for this account).
inline constexpr std::string_view kTamperedMarker = "#HERDHOP-REJECT-TAMPERED#";
// Contained in a reply that rejects a malformed request (status 400 or 413).
inline constexpr std::string_view kBadRequestMarker = "#HERDHOP-REJECT-BAD-REQUEST#";
// A reply whose whole text (white space trimmed) is this is a rejection.
inline constexpr std::string_view kRejectedReply = "#HERDHOP-REJECTED#";

// Every marker that may be contained in a rejection reply.
std::span<const std::string_view> RejectionMarkers();

// The whole reply (trimmed of white space) is kRejectedReply.
bool IsRejectedReply(std::string_view reply);
// The reply contains one of RejectionMarkers() (or kRejectedReply).
bool ContainsRejectionMarker(std::string_view reply);

}  // namespace common
