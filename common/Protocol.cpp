/*
 * Holds the game protocol as constant tables and answers lookups by member, path or name with
 * linear searches over them. Each command row points at a field array that fixes the form's field
 * names, kinds and order, so client and server can work from the same description. Lookups that
 * return a command skip the Null row, while those that translate names include it. The last
 * functions build numbered keys and recognise rejection replies by their markers.
 */
#include "common/Protocol.h"

#include <array>

namespace common {
namespace {

using K = FieldKind;

// The third value of a field is its protocol constant. An empty one leaves the value to the
// sender, while pid here is fixed to kConnTestPid.
constexpr FormField kConnTest[] = {{field::User_Code, K::Text, {}}, {field::pid, K::Integer, kConnTestPid}};
constexpr FormField kUserData[] = {{field::User_Code, K::Text, {}}, {field::Auth_Type, K::Integer, {}}};
constexpr FormField kQuestGet[] = {{field::User_Code, K::Text, {}},
                                   {field::In_id, K::Integer, {}},
                                   {field::isAd, K::Integer, {}},
                                   {field::pid, K::Integer, kQuestGetPid}};
constexpr FormField kQuestSet[] = {{field::User_Code, K::Text, {}}, {field::Quest_Info, K::Json, {}}};
constexpr FormField kQuestClear[] = {{field::User_Code, K::Text, {}}, {field::In_ids, K::Integer, {}}};
constexpr FormField kAuthChange[] = {{field::Auth_Type, K::Integer, {}},
                                     {field::User_Code, K::Text, {}},
                                     {field::User_Mail, K::Text, {}},
                                     {field::Unique_Code, K::Text, {}}};
// Shared by the commands that send nothing but the account code; adding a field here changes the
// form of each of them.
constexpr FormField kUserOnly[] = {{field::User_Code, K::Text, {}}};
// The order of the entries is the order on the wire, so a new field's position matters as much as
// its name.
constexpr FormField kGameClear[] = {{field::User_Code, K::Text, {}}, {field::Quest_Info, K::Json, {}},
                                    {field::Gold, K::Integer, {}},   {field::Score, K::Integer, {}},
                                    {field::Theme, K::Integer, {}},  {field::Auth_Type, K::Integer, {}},
                                    {field::Nick, K::Text, {}},      {field::Id, K::Text, {}},
                                    {field::Char_Id, K::Integer, {}}};
constexpr FormField kGetRanking[] = {{field::User_Code, K::Text, {}},
                                     {field::Theme, K::Integer, {}},
                                     {field::Auth_Type, K::Integer, {}},
                                     {field::nickname, K::Text, {}},
                                     {field::Id, K::Text, {}}};
constexpr FormField kSetNick[] = {{field::User_Code, K::Text, {}}, {field::Request_Nick, K::Text, {}}};
constexpr FormField kFriendsRanking[] = {{field::User_Code, K::Text, {}}, {field::Theme, K::Integer, {}},
                                         {field::data, K::Json, {}},      {field::Auth_Type, K::Integer, {}},
                                         {field::nickname, K::Text, {}},  {field::Id, K::Text, {}}};

// Null must stay the last row, because Commands() hides it by dropping the final element. Raise
// the array size together with a new row: if only the size grows, a blank entry takes the last
// place and the Null row, with its empty path, becomes visible as a command.
const std::array<Command, 18> kCommands = {{
    {Protocol::Conn_Test, "Conn_Test", "ZB_User/Conn_Test", kConnTest, false},
    {Protocol::User_Data, "User_Data", "datas/zb_userdata.aspx", kUserData, false},
    {Protocol::Quest_Get, "Quest_Get", "ZB_User/Test_Get", kQuestGet, false},
    {Protocol::Quest_Set, "Quest_Set", "ZB_User/Refresh_Quest", kQuestSet, true},
    {Protocol::Quest_Clear, "Quest_Clear", "ZB_User/Quest_Clear", kQuestClear, true},
    {Protocol::Auth_Change, "Auth_Change", "ZB_User/Change_Auth", kAuthChange, true},
    {Protocol::Quest_List, "Quest_List", "ZB_User/User_QList", kUserOnly, true},
    {Protocol::Box_Open, "Box_Open", "ZB_User/Box_Open", kUserOnly, true},
    {Protocol::Buy_Box, "Buy_Box", "ZB_User/Box_Opens", kUserOnly, true},
    {Protocol::Game_Clear, "Game_Clear", "ZB_User/Game_End", kGameClear, false},
    {Protocol::Gold_Cheat, "Gold_Cheat", "ZB_User/Gold_Up", kUserOnly, false},
    {Protocol::Get_Ranking, "Get_Ranking", "ZB_User/GetRanking", kGetRanking, true},
    {Protocol::Set_Nick, "Set_Nick", "ZB_User/Set_Nick", kSetNick, false},
    {Protocol::Friends_Ranking, "Friends_Ranking", "ZB_User/Friends_Ranking", kFriendsRanking, true},
    {Protocol::Gold_Buff, "Gold_Buff", "ZB_User/Gold_Buff", kUserOnly, true},
    {Protocol::WQuest_List, "WQuest_List", "ZB_User/User_WQList", kUserOnly, true},
    {Protocol::L_Bonus, "L_Bonus", "ZB_User/L_Bonus", kUserOnly, true},
    // Null has no path; it is listed so that names map back to every member.
    {Protocol::Null, "Null", "", {}, false},
}};

// Includes kRejectedReply, so a reply that merely contains it also counts as carrying a marker.
constexpr std::string_view kMarkers[] = {kTamperedMarker, kBadRequestMarker, kRejectedReply};

// Returns a view into the argument without copying, so the result lives only as long as the
// original text.
std::string_view Trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    // Text that is empty or all white space has no first character to keep; without this return,
    // the npos positions would go into the length below.
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

}  // namespace

std::span<const Command> Commands() { return std::span<const Command>(kCommands.data(), kCommands.size() - 1); }

// Returns nullptr for Null as well as for unknown values, because it searches Commands() and not
// the full table. The pointer refers to static storage and stays valid.
const Command* FindCommand(Protocol id) {
    for (const auto& c : Commands())
        if (c.id == id) return &c;
    return nullptr;
}

const Command* FindCommandByPath(std::string_view path) {
    // Strips a single slash, so "/ZB_User/Game_End" matches but "//ZB_User/Game_End" does not. The
    // comparison is exact, including case.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    for (const auto& c : Commands())
        if (c.path == path) return &c;
    return nullptr;
}

// The name "Null" and an unknown name give the same result, so a caller cannot tell them apart
// from the return value.
Protocol FindProtocol(std::string_view name) {
    for (const auto& c : kCommands)
        if (c.name == name) return c.id;
    return Protocol::Null;
}

// Searches the full table, Null included, and returns a view of a string literal that needs no
// copy.
std::string_view ProtocolName(Protocol id) {
    for (const auto& c : kCommands)
        if (c.id == id) return c.name;
    return "Null";
}

std::string ThemeScoreKey(int theme) { return std::to_string(theme) + "TScore"; }
std::string ThemeRankAttribute(int theme) { return "Theme_" + std::to_string(theme) + "Rank"; }
std::string QuestSlotAttribute(int slot) { return "Quest" + std::to_string(slot); }

std::span<const std::string_view> RejectionMarkers() { return kMarkers; }

// Requires the marker to be the entire reply: " #HERDHOP-REJECTED#" with a line break after it
// matches, but a JSON object holding the marker does not.
bool IsRejectedReply(std::string_view reply) { return Trim(reply) == kRejectedReply; }

// Searches anywhere in the text, so an object whose Rejected key holds kTamperedMarker is found.
// Whatever IsRejectedReply accepts is accepted here too.
bool ContainsRejectionMarker(std::string_view reply) {
    for (auto m : kMarkers)
        if (reply.find(m) != std::string_view::npos) return true;
    return false;
}

}  // namespace common
