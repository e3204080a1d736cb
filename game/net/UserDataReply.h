#pragma once
// The user-data reply read into plain values, checked whole before anything of it is applied: an
// XML document whose root is `user_data`, holding `User_Info`, `Char_Info`, `Effect_Info` and
// `Quest` elements anywhere beneath it (each may occur more than once; document order is kept).
// Structured values are JSON texts in attributes.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

namespace game {

struct UserDataReply {
    struct UserInfo {
        std::string Id;
        std::string Nick;
        int Gold = 0, Cash = 0, Box_Count = 0;
        int pack_1 = 0, pack_2 = 0, pack_3 = 0, No_Ads = 0;
        int Daily_Reward = 0;
        int Cheats = 0;  // 1 when the server grants Gold_Cheat; absent reads as 0
        std::optional<common::DateTime> Gold_buff;  // absent when the attribute is empty
        std::optional<common::DateTime> Ref_Time;
        // Best distance per theme index; entry 0 is always 0, an empty attribute gives 0.
        std::array<int, 5> Theme_Top_Score{};
    };
    struct QuestSlot {
        bool blank = true;  // the attribute was empty: every value at its default
        int Id = 0;
        int I_id = 0;
        int Value = 0;
        common::DateTime Date = common::MinDateTime();
        common::DateTime Cleared_Date = common::MinDateTime();
    };

    std::vector<UserInfo> userInfos;     // one per User_Info element
    std::vector<int> characters;         // char_id of every Characters entry, in order
    std::vector<int> effects;            // eff_id of every Effects entry
    std::vector<QuestSlot> quests;       // three per Quest element (slots 0, 1, 2)
};

struct UserDataParse {
    std::optional<UserDataReply> reply;
    std::string error;  // set when reply is empty: what is wrong with the text
};

// Replies larger than this are refused unread.
inline constexpr std::size_t kMaxUserDataBytes = 1u << 20;

// Reads a reply (white space around it is ignored). Never throws.
UserDataParse ParseUserDataReply(std::string_view text);

}  // namespace game
