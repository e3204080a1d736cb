/*
 * Carries an ad view through three states: issued by Start, redeemed by Finish, spent by
 * SpendAdView. The state lives in the stored row, where a time of redemption or spending marks the
 * step as done. Start and Finish each open their own write transaction and check the account
 * first; SpendAdView works inside the one its caller passes. The lifetime setting is used twice,
 * to limit redeeming after the issue and as the cutoff when looking for a redeemed view.
 */
#include "server/ads/AdViews.h"

#include <array>
#include <random>

#include <nlohmann/json.hpp>

#include "server/auth/SignIn.h"
#include "server/rules/GameService.h"

namespace server {
namespace {

using nlohmann::json;
namespace sr = common::servicereply;

constexpr std::array<std::string_view, 5> kCreatives = {"Savanna", "Jungle", "Glacier", "Volcano", "Boxes"};

// 128 random bits from the system's generator, as hex.
std::string NewToken() {
    // Four 32-bit draws give 16 bytes, written as 32 characters with the low byte first: a draw of
    // 0x1234abcd becomes "cdab3412".
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t w = rd();
        for (int b = 0; b < 4; ++b) {
            const auto byte = static_cast<unsigned>((w >> (8 * b)) & 0xFF);
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

Reply JsonReply(const json& j) {
    Reply rep;
    rep.body = j.dump();
    return rep;
}

}  // namespace

std::span<const std::string_view> AdCreatives() { return kCreatives; }

Reply AdViews::Start(const Form& form, common::DateTime now, const Caller& caller, const Draw& draw) {
    const int type = form.Int(common::servicefield::Ad_Type);
    if (type < 0 || type > kAdTypeFullAd)
        throw Rejected("unknown_ad_type", "Ad_Type " + std::to_string(type) + " is not an ad purpose");
    const auto length = type == kAdTypeFullAd ? settings_.fullAdLength : settings_.rewardedAdLength;
    return WriteTransaction(storage_, [&](Transaction& tx) {
        const Account a = RequireAccount(tx, form.Text(common::field::User_Code), caller);
        AdView v;
        v.token = NewToken();
        v.accountId = a.id;
        v.adType = type;
        v.issued = now;
        v.watchableAt = now + length;
        tx.AddAdView(v);
        // draw must return a number below the count it is given, since the result indexes the
        // array directly.
        const auto creative = kCreatives[draw(kCreatives.size())];
        // A rewarded ad can be closed at any time (it then pays nothing); a full-screen one after its length.
        const auto closable = type == kAdTypeFullAd ? length.count() : 0;
        return JsonReply(json{{sr::Ad_Token, v.token}, {sr::Creative, creative}, {sr::Length, length.count()},
                              {sr::Closable_After, closable}});
    });
}

Reply AdViews::Finish(const Form& form, common::DateTime now, const Caller& caller) {
    const std::string& token = form.Text(common::servicefield::Ad_Token);
    return WriteTransaction(storage_, [&](Transaction& tx) {
        const Account a = RequireAccount(tx, form.Text(common::field::User_Code), caller);
        // Tokens made here have 32 characters, so a text over 64 bytes cannot be one and is not
        // looked up.
        auto v = token.size() <= 64 ? tx.FindAdView(token) : std::nullopt;
        // A token of another account reads as unknown: it tells nothing about that account.
        if (!v || v->accountId != a.id) throw Rejected("unknown_ad_token", "no ad view of this account has that token");
        // Tested before the times, so a view redeemed earlier is reported as redeemed even after
        // its lifetime. Both time limits are inclusive: an ad of 30 seconds issued at 12:00:00 can
        // be redeemed from 12:00:30 exactly.
        if (v->redeemed) throw Rejected("ad_token_redeemed", "this ad view has been redeemed already");
        if (now > v->issued + settings_.adViewLifetime) throw Rejected("ad_token_expired", "this ad view has expired");
        if (now < v->watchableAt) throw Rejected("ad_too_early", "the ad has not run its length yet");
        v->redeemed = now;
        tx.UpdateAdView(*v);
        return JsonReply(json{{"Result", "OK"}});
    });
}

void SpendAdView(Transaction& tx, const Account& account, int adType, common::DateTime now, const Settings& settings) {
    if (!settings.verifyAdViews) return;
    // The cutoff counts back from now: with a lifetime of ten minutes, a command at 12:10 passes
    // 12:00.
    auto v = tx.FindRedeemedAdView(account.id, adType, now - settings.adViewLifetime);
    if (!v) throw Rejected("ad_not_watched", "no watched ad pays for this request");
    v->spent = now;
    tx.UpdateAdView(*v);
}

}  // namespace server
