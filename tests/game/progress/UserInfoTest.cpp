// The user record: its values at creation, its properties and the account-perk rule.
#include <gtest/gtest.h>

#include "game/progress/User_Info.h"

using game::User_Info;

TEST(UserInfo, ANewRecordHoldsTheDefaults) {
    // Const, so every getter used here must be callable on a const record, the list getters
    // included.
    const User_Info u;
    EXPECT_EQ(u.User_Code(), "DEFAULT");
    EXPECT_EQ(u.User_nick(), "DEFAULT");
    EXPECT_EQ(u.User_id(), "0");
    EXPECT_EQ(u.Auth(), game::Auth_Type::Guest);
    EXPECT_EQ(u.User_Gold(), 0);
    EXPECT_EQ(u.User_Cash(), 0);
    EXPECT_EQ(u.Box_count(), 0);
    EXPECT_EQ(u.No_ads(), 0);
    EXPECT_EQ(u.Double_gold(), 0);
    EXPECT_EQ(u.Quest_reset(), 0);
    EXPECT_EQ(u.Restart(), 0);
    EXPECT_EQ(u.Daily_reward(), 0);
    EXPECT_TRUE(u.Receive_Quests().empty());
    EXPECT_TRUE(u.Receive_wquests().empty());
    EXPECT_FALSE(u.Gold_buffed());
    EXPECT_TRUE(u.Theme_Top_Score().empty());  // absent until the user data is loaded
    // The minimum date stands for a time that has not been set.
    EXPECT_EQ(u.Buff_Time(), common::MinDateTime());
    EXPECT_EQ(u.Refreshed_Time(), common::MinDateTime());
    EXPECT_EQ(u.Regularly_Time(), common::MinDateTime());
    EXPECT_TRUE(u.User_Name().empty());
    EXPECT_TRUE(u.User_Email().empty());
    EXPECT_FALSE(u.hasAccountPerk());
    EXPECT_NE(u.User_nick(), User_Info::kNoNick);  // "DEFAULT" does not ask for a nickname
}

TEST(UserInfo, PropertiesReadBackWhatWasWritten) {
    User_Info u;
    // Each property is a pair of overloads with one name: called with an argument it writes,
    // without one it reads.
    u.User_Code("device-1");
    // This is the text of kNoNick, as the check below shows, so the record now counts as having no
    // nickname.
    u.User_nick("dummy");
    u.Auth(game::Auth_Type::FaceBook);
    u.User_Gold(1500);
    u.User_Cash(3);
    u.Box_count(2);
    u.User_id("42");
    u.User_Name("Ann");
    u.User_Email("ann@example.org");
    u.Gold_buffed(true);
    const auto t = *common::ParseDateTime("2024-05-01 12:00:00");
    u.Buff_Time(t);
    u.Refreshed_Time(t + std::chrono::hours(4));
    u.Regularly_Time(t - std::chrono::hours(9));
    u.Daily_reward(1);
    // The list is indexed by theme number, so slot 0 is only a filler and themes 1 to 4 use the
    // rest.
    u.Theme_Top_Score({0, 100, 200, 300, 400});
    // The getter of a non-const record returns a reference, so this changes the record itself and
    // Top_Score_Of(3) gives 333 instead of 300.
    u.Theme_Top_Score()[3] = 333;  // changed in place
    u.Receive_Quests({game::Quest_Info(), game::Quest_Info()});
    u.Receive_Quests()[1].Current_Count = 9;

    EXPECT_EQ(u.User_Code(), "device-1");
    EXPECT_EQ(u.User_nick(), User_Info::kNoNick);
    EXPECT_EQ(u.Auth(), game::Auth_Type::FaceBook);
    EXPECT_EQ(u.User_Gold(), 1500);
    EXPECT_EQ(u.User_Cash(), 3);
    EXPECT_EQ(u.Box_count(), 2);
    EXPECT_EQ(u.User_id(), "42");
    EXPECT_EQ(u.User_Name(), "Ann");
    EXPECT_EQ(u.User_Email(), "ann@example.org");
    EXPECT_TRUE(u.Gold_buffed());
    EXPECT_EQ(u.Buff_Time(), t);
    // 12:00 plus 4 hours is 16:00, and minus 9 hours is 03:00, both on the same day.
    EXPECT_EQ(common::FormatDateTime(u.Refreshed_Time()), "2024-05-01 16:00:00");
    EXPECT_EQ(common::FormatDateTime(u.Regularly_Time()), "2024-05-01 03:00:00");
    EXPECT_EQ(u.Daily_reward(), 1);
    EXPECT_EQ(u.Top_Score_Of(3), 333);
    EXPECT_EQ(u.Top_Score_Of(0), 0);
    // Five slots end at index 4, so theme 5 lies past the end and gives 0 instead of reading
    // outside the list.
    EXPECT_EQ(u.Top_Score_Of(5), 0);
    EXPECT_EQ(u.Receive_Quests()[1].Current_Count, 9);
}

TEST(UserInfo, AnAccountPerkIsAnyOfTheFourFlagsAtOne) {
    using Setter = void (User_Info::*)(std::int32_t);
    // The Setter type picks the one-argument overload of each name; without it the address would
    // be ambiguous.
    const Setter flags[] = {&User_Info::Double_gold, &User_Info::Quest_reset, &User_Info::Restart, &User_Info::No_ads};
    for (const Setter set : flags) {
        // A fresh record per flag proves that each flag is enough alone, with the other three at
        // 0.
        User_Info one;
        (one.*set)(1);
        EXPECT_TRUE(one.hasAccountPerk());
        User_Info two;
        (two.*set)(2);  // only 1 counts
        EXPECT_FALSE(two.hasAccountPerk());
    }
    User_Info all;
    for (const Setter set : flags) (all.*set)(1);
    EXPECT_TRUE(all.hasAccountPerk());
}
