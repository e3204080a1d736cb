// Who a request may act for. With the sign-in check on, a social account (Auth_Type 1 to 3) is read,
// changed, created or moved to only by a request that carries a valid ID token of its own subject;
// a guest account is known by its device identity alone.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/storage/Storage.h"

namespace server {

// A request that does not prove the sign-in it needs: answered 401 with the tampered-data marker and
// this reason ("sign_in_required", "token_subject", "token_expired", "token_invalid",
// "not_a_device_identity"); nothing of it is applied.
class SignInRefused : public std::runtime_error {
public:
    SignInRefused(std::string reason, const std::string& message)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// What the request proved about its sender.
struct Caller {
    bool checked = false;                // the sign-in check is on
    std::optional<std::string> subject;  // the subject of a valid token (always the request's User_Code)
};

// Throws SignInRefused when the caller may not act for this account.
void Authorize(const Caller& caller, const Account& account);

// The account of `code` that the caller may act for; Rejected ("unknown_user") when there is none.
Account RequireAccount(Transaction& tx, const std::string& code, const Caller& caller);

// A device identity: 32 hexadecimal digits (128 random bits), or the 8-4-4-4-12 form older clients
// made. New guest accounts take only these while the check is on, so no one claims a social id as a
// guest before its owner signs in.
bool IsDeviceIdentity(std::string_view code);

// The token of an "Authorization: Bearer <token>" header; nullopt for an empty header; SignInRefused
// ("token_invalid") for another scheme or a malformed value.
std::optional<std::string_view> BearerToken(std::string_view header);

}  // namespace server
