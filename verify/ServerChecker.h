#pragma once
// The server's replay checker backed by the game: decodes a posted replay, plays it again on the
// verifier's pool against the result it claims, and answers what the server stores of it.
#include <memory>

#include "server/replays/RunReplays.h"
#include "verify/RunVerifier.h"

namespace verify {

class ServerChecker : public server::ReplayChecker {
public:
    explicit ServerChecker(VerifierOptions options) : verifier_(std::move(options)) {}
    server::CheckedRun Check(std::string_view replayBytes) override;
    server::CheckedRun Read(std::string_view replayBytes) override;
    RunVerifier& verifier() { return verifier_; }

private:
    RunVerifier verifier_;
};

}  // namespace verify
