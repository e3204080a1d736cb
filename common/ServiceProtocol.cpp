/*
 * Describes the service commands in the same Command and FormField form as the game protocol, in a
 * separate table. A path from a request leads to a row, and the row's span leads to the fields
 * that its form carries. The lookup returns pointers into constant static data, so callers neither
 * own nor free them.
 */
#include "common/ServiceProtocol.h"

namespace common {
namespace {

using K = FieldKind;

constexpr FormField kAdStart[] = {{field::User_Code, K::Text, {}}, {servicefield::Ad_Type, K::Integer, {}}};
constexpr FormField kAdFinish[] = {{field::User_Code, K::Text, {}}, {servicefield::Ad_Token, K::Text, {}}};
constexpr FormField kEvents[] = {{field::User_Code, K::Text, {}}, {servicefield::Events, K::Json, {}}};
constexpr FormField kRunReplay[] = {{field::User_Code, K::Text, {}}, {servicefield::Replay, K::Text, {}}};
// One array serves the commands that identify the account and send nothing else.
constexpr FormField kUserOnly[] = {{field::User_Code, K::Text, {}}};
constexpr FormField kFriendAdd[] = {{field::User_Code, K::Text, {}}, {servicefield::Friend_Code, K::Text, {}}};
constexpr FormField kAchieve[] = {{field::User_Code, K::Text, {}}, {servicefield::Achievement, K::Text, {}}};
constexpr FormField kScore[] = {
    {field::User_Code, K::Text, {}}, {servicefield::Board, K::Integer, {}}, {servicefield::Score, K::Integer, {}}};
constexpr FormField kLeaderboard[] = {{field::User_Code, K::Text, {}}, {servicefield::Board, K::Integer, {}}};

// Since the ids are all Null, FindCommand cannot reach these rows; the path is what tells them
// apart for lookup. Paths must therefore stay unique, or the first match hides the later one.
constexpr Command kServiceCommands[] = {
    {Protocol::Null, "Ad_Start", servicepath::Ad_Start, kAdStart, false},
    {Protocol::Null, "Ad_Finish", servicepath::Ad_Finish, kAdFinish, false},
    {Protocol::Null, "Events", servicepath::Events, kEvents, false},
    {Protocol::Null, "Run_Start", servicepath::Run_Start, kUserOnly, false},
    {Protocol::Null, "Run_Replay", servicepath::Run_Replay, kRunReplay, false},
    {Protocol::Null, "Friend_Code", servicepath::Friend_Code, kUserOnly, false},
    {Protocol::Null, "Friend_Add", servicepath::Friend_Add, kFriendAdd, true},
    {Protocol::Null, "Friends", servicepath::Friends, kUserOnly, false},
    {Protocol::Null, "Achieve", servicepath::Achieve, kAchieve, false},
    {Protocol::Null, "Achievements", servicepath::Achievements, kUserOnly, false},
    {Protocol::Null, "Score", servicepath::Score, kScore, false},
    {Protocol::Null, "Leaderboard", servicepath::Leaderboard, kLeaderboard, true},
};

}  // namespace

// Covers the whole array, unlike Commands(), because this table has no placeholder row at its end.
std::span<const Command> ServiceCommands() { return kServiceCommands; }

const Command* FindServiceCommandByPath(std::string_view path) {
    // Drops one leading slash, so "/ZB_Game/Score" finds the Score row. An empty path or a lone
    // "/" ends in nullptr because no row has an empty path.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (const auto& c : kServiceCommands)
        if (c.path == path) return &c;
    return nullptr;
}

}  // namespace common
