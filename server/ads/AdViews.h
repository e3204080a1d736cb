// Rewarded ads verified by the server. Starting an ad issues a one-use view token bound to the account
// (ZB_Ads/Ad_Start); once the ad has run its length the client redeems it (ZB_Ads/Ad_Finish); the
// command the ad pays for (Gold_Buff, Quest_Get with isAd 1) then spends one redeemed view of its
// purpose. The protocol's own commands carry no token: the server looks the account's views up.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "common/DateTime.h"
#include "common/ServiceProtocol.h"
#include "server/Form.h"
#include "server/Settings.h"
#include "server/storage/Storage.h"

namespace server {

struct Reply;
struct Caller;

// The ad purposes (the game's Ad_Type values) a view can be started for.
inline constexpr int kAdTypeQuestRefresh = 0;
inline constexpr int kAdTypeDoubleGold = 2;
inline constexpr int kAdTypeFullAd = 4;

// The house-ad creatives the server hands out, by name; the client draws each.
std::span<const std::string_view> AdCreatives();

class AdViews {
public:
    using Draw = std::function<std::size_t(std::size_t n)>;
    AdViews(Storage& storage, const Settings& settings) : storage_(storage), settings_(settings) {}

    // ZB_Ads/Ad_Start: {"Ad_Token", "Creative", "Length" (s), "Closable_After" (s)}.
    Reply Start(const Form& form, common::DateTime now, const Caller& caller, const Draw& draw);
    // ZB_Ads/Ad_Finish: {"Result":"OK"} once the ad has run its length; a token of another account,
    // redeemed before, unknown or expired is refused as tampered.
    Reply Finish(const Form& form, common::DateTime now, const Caller& caller);

private:
    Storage& storage_;
    const Settings& settings_;
};

// Spends one redeemed, unspent view of this purpose of the account (inside the command's own
// transaction), or throws Rejected ("ad_not_watched") when there is none. Does nothing while the
// check is off.
void SpendAdView(Transaction& tx, const Account& account, int adType, common::DateTime now, const Settings& settings);

}  // namespace server
