#pragma once
// The server's side of a headless game in tests and benchmarks: a small valid user record as the
// user-data request gets it, and a fake transport's answers for a whole game (the user data, a
// run's result with no quest progress, an empty JSON object for every other command).
#include <string>

#include "engine/platform/FakeHttpTransport.h"

namespace herdhop_test {

// The fields of the record that tests vary; the rest is a fresh account's.
struct UserRecord {
    std::string id = "u-1";
    // A player who has chosen a nickname: "dummy" (none yet) puts the nickname panel over the lobby.
    std::string nick = "Runner";
    int gold = 120;
    int boxCount = 0;
};

// The reply to "datas/zb_userdata.aspx": the user, the character 0, no effects, no quests.
inline std::string UserDataReply(const UserRecord& u = {}) {
    return "<user_data>"
           "<User_Info Id=\"" + u.id + "\" Nick=\"" + u.nick + "\" Gold=\"" + std::to_string(u.gold) +
           "\" Cash=\"0\" Box_Count=\"" + std::to_string(u.boxCount) +
           "\" pack_1=\"0\" pack_2=\"0\" pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"\" Ref_Time=\"\""
           " Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
           "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
           "<Effect_Info Info='{\"Effects\":[]}'/>"
           "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
           "</user_data>";
}

// Answers for a whole game with that user: the user data; a run's result ("ZB_User/Game_End") with
// no quests and the user's gold when `answerRuns`; "{}" for everything else.
inline engine::FakeHttpTransport::Handler GameAnswers(const UserRecord& u = {}, bool answerRuns = true) {
    const std::string userData = UserDataReply(u);
    const std::string runResult = "{\"Quests\":[],\"UserGold\":" + std::to_string(u.gold) + "}";
    return [userData, runResult, answerRuns](const std::string& url, const engine::HttpFields&) {
        if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, userData, ""};
        if (answerRuns && url.ends_with("ZB_User/Game_End")) return engine::FakeHttpReply{200, runResult, ""};
        return engine::FakeHttpReply{200, "{}", ""};
    };
}

}  // namespace herdhop_test
