#pragma once
// The signed-in user's record: identity, gold, boxes, the daily and weekly quest lists, the best
// distance per theme, the buff and refresh times, the time of the last ad and the account flags.
//
// One record exists for the life of the game; the protocol client holds it and hands it out as
// NetworkingManager::Instance().User(). Nothing of it is stored on the device. Every property reads
// or writes its field and does nothing else; counters and flags are kept masked (Obscured).
// buff_Time and refreshed_Time are server clock times (UTC + 9 h); regularly_Time is device UTC.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Protocol.h"
#include "game/data/Obscured.h"
#include "game/progress/Quest_Info.h"

namespace game {

using Auth_Type = common::Auth_Type;

class User_Info {
public:
    static constexpr const char* kDefaultText = "DEFAULT";
    // The nickname that means "none chosen yet".
    static constexpr const char* kNoNick = "dummy";
    // The number of entries of the best-distance array once loaded (0 none, 1-4 the themes).
    static constexpr int kTopScoreEntries = 5;

    const std::string& User_Code() const { return user_code; }
    void User_Code(std::string v) { user_code = std::move(v); }
    std::int32_t User_Gold() const { return user_gold; }
    void User_Gold(std::int32_t v) { user_gold = v; }
    std::vector<Quest_Info>& Receive_Quests() { return receive_quests; }
    const std::vector<Quest_Info>& Receive_Quests() const { return receive_quests; }
    void Receive_Quests(std::vector<Quest_Info> v) { receive_quests = std::move(v); }
    const std::string& User_nick() const { return user_nick; }
    void User_nick(std::string v) { user_nick = std::move(v); }
    Auth_Type Auth() const { return auth; }
    void Auth(Auth_Type v) { auth = v; }
    std::int32_t User_Cash() const { return user_cash; }
    void User_Cash(std::int32_t v) { user_cash = v; }
    std::int32_t Box_count() const { return box_count; }
    void Box_count(std::int32_t v) { box_count = v; }
    const std::string& User_id() const { return user_id; }
    void User_id(std::string v) { user_id = std::move(v); }
    const std::string& User_Name() const { return user_Name; }
    void User_Name(std::string v) { user_Name = std::move(v); }
    const std::string& User_Email() const { return user_Email; }
    void User_Email(std::string v) { user_Email = std::move(v); }
    std::int32_t No_ads() const { return no_ads; }
    void No_ads(std::int32_t v) { no_ads = v; }
    std::int32_t Quest_reset() const { return quest_reset; }
    void Quest_reset(std::int32_t v) { quest_reset = v; }
    std::int32_t Restart() const { return restart; }
    void Restart(std::int32_t v) { restart = v; }
    std::int32_t Double_gold() const { return double_gold; }
    void Double_gold(std::int32_t v) { double_gold = v; }
    common::DateTime Buff_Time() const { return buff_Time; }
    void Buff_Time(common::DateTime v) { buff_Time = v; }
    bool Gold_buffed() const { return gold_buffed; }
    void Gold_buffed(bool v) { gold_buffed = v; }
    common::DateTime Refreshed_Time() const { return refreshed_Time; }
    void Refreshed_Time(common::DateTime v) { refreshed_Time = v; }
    // Empty until the user data is loaded; then kTopScoreEntries entries indexed by theme. Callers
    // change entries in place.
    std::vector<ObscuredInt>& Theme_Top_Score() { return theme_Top_Score; }
    const std::vector<ObscuredInt>& Theme_Top_Score() const { return theme_Top_Score; }
    void Theme_Top_Score(std::vector<ObscuredInt> v) { theme_Top_Score = std::move(v); }
    std::vector<Quest_Info>& Receive_wquests() { return receive_wquests; }
    const std::vector<Quest_Info>& Receive_wquests() const { return receive_wquests; }
    void Receive_wquests(std::vector<Quest_Info> v) { receive_wquests = std::move(v); }
    common::DateTime Regularly_Time() const { return regularly_Time; }
    void Regularly_Time(common::DateTime v) { regularly_Time = v; }
    std::int32_t Daily_reward() const { return daily_reward; }
    void Daily_reward(std::int32_t v) { daily_reward = v; }

    // True when Double_gold, Quest_reset, Restart or No_ads (tested in that order) equals 1.
    bool hasAccountPerk() const;

    // The best distance of a theme; 0 while the array is absent or for a theme outside it.
    std::int32_t Top_Score_Of(int theme) const;

private:
    std::string user_code = kDefaultText;
    std::string user_nick = kDefaultText;
    Auth_Type auth = Auth_Type::Guest;
    ObscuredInt user_gold;
    std::vector<Quest_Info> receive_quests;
    std::vector<Quest_Info> receive_wquests;
    ObscuredInt user_cash;
    ObscuredInt box_count;
    std::string user_id = "0";
    std::string user_Name;
    std::string user_Email;
    ObscuredInt no_ads;
    ObscuredInt double_gold;
    ObscuredInt quest_reset;
    ObscuredInt restart;
    common::DateTime buff_Time = common::MinDateTime();
    common::DateTime refreshed_Time = common::MinDateTime();
    common::DateTime regularly_Time = common::MinDateTime();
    ObscuredBool gold_buffed;
    std::vector<ObscuredInt> theme_Top_Score;
    ObscuredInt daily_reward;
};

}  // namespace game
