/*
 * Turns the sender's proof of sign-in into a yes or a thrown refusal. BearerToken cuts the token
 * out of the header, and the subject proved by such a token reaches Authorize in a Caller.
 * RequireAccount joins lookup and permission in the given transaction, so an account it returns
 * has passed both.
 */
#include "server/auth/SignIn.h"

#include <cctype>

#include "common/Protocol.h"
#include "server/Form.h"

namespace server {

void Authorize(const Caller& caller, const Account& account) {
    // With the check off everyone passes; a guest passes even without a subject, since no token
    // exists for it.
    if (!caller.checked || account.authType == static_cast<int>(common::Auth_Type::Guest)) return;
    if (!caller.subject)
        throw SignInRefused("sign_in_required", "this account belongs to a social sign-in: send its ID token");
    // Handle() has matched the subject against the request's User_Code, by which the account was found.
    if (*caller.subject != account.userCode)
        throw SignInRefused("token_subject", "the ID token is of another account");
}

Account RequireAccount(Transaction& tx, const std::string& code, const Caller& caller) {
    auto a = tx.FindAccount(code);
    if (!a) throw Rejected("unknown_user", "no account for this User_Code");
    Authorize(caller, *a);
    return *a;
}

bool IsDeviceIdentity(std::string_view code) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (code.size() == 32) {
        for (char c : code)
            if (!hex(c)) return false;
        return true;
    }
    // The dashed form is 8+4+4+4+12 digits and 4 dashes, 36 in all, which puts the dashes at 8,
    // 13, 18 and 23.
    if (code.size() == 36) {
        for (std::size_t i = 0; i < code.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? code[i] != '-' : !hex(code[i])) return false;
        }
        return true;
    }
    return false;
}

// The result points into the header's own characters, so it must not outlive them.
std::optional<std::string_view> BearerToken(std::string_view header) {
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t')) header.remove_suffix(1);
    while (!header.empty() && (header.front() == ' ' || header.front() == '\t')) header.remove_prefix(1);
    if (header.empty()) return std::nullopt;
    constexpr std::string_view kScheme = "bearer";
    // The size test comes first so that index 6 exists; a bare "Bearer" has 6 characters and is
    // refused.
    bool scheme = header.size() > kScheme.size() && header[kScheme.size()] == ' ';
    for (std::size_t i = 0; scheme && i < kScheme.size(); ++i)
        scheme = std::tolower(static_cast<unsigned char>(header[i])) == kScheme[i];
    if (!scheme) throw SignInRefused("token_invalid", "the Authorization header is not \"Bearer <ID token>\"");
    std::string_view token = header.substr(kScheme.size() + 1);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    if (token.empty() || token.find_first_of(" \t,") != std::string_view::npos)
        throw SignInRefused("token_invalid", "the Authorization header holds no single token");
    return token;
}

}  // namespace server
