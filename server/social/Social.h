// The server's social paths beside the protocol: friend codes and mutual friend links, achievements
// unlocked once per account, and one leaderboard per theme of the signed-in players' best distances.
// docs/server.md gives each path's fields and replies.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "common/Protocol.h"
#include "server/Form.h"
#include "server/Settings.h"
#include "server/storage/Storage.h"

namespace server {

struct Reply;
struct Caller;

// The achievements the game reports, by the ids the paths take.
std::span<const std::string_view> AchievementIds();

// A typed friend code in its stored form (upper case, no dashes or spaces, O read as 0, I and L as 1);
// nullopt when it cannot be a code.
std::optional<std::string> NormaliseFriendCode(std::string_view typed);

class Social {
public:
    Social(Storage& storage, const Settings& settings) : storage_(storage), settings_(settings) {}

    // Answers a friends, achievement or leaderboard path into `out`; false for any other command.
    bool Handle(const common::Command& command, const Form& form, common::DateTime now, const Caller& caller,
                Reply& out);

    // A run result's new best distance of a theme (inside the run's own transaction): a signed-in
    // account's board takes it.
    void EnterBoard(Transaction& tx, const Account& account, int theme, std::int64_t score, common::DateTime now);

private:
    Reply FriendCode(const Form& form, const Caller& caller);
    Reply FriendAdd(const Form& form, common::DateTime now, const Caller& caller);
    Reply Friends(const Form& form, const Caller& caller);
    Reply Achieve(const Form& form, common::DateTime now, const Caller& caller);
    Reply Achievements(const Form& form, const Caller& caller);
    Reply Score(const Form& form, common::DateTime now, const Caller& caller);
    Reply Leaderboard(const Form& form, const Caller& caller);

    Storage& storage_;
    const Settings& settings_;
};

}  // namespace server
