#pragma once
// Checks a submitted run by playing its replay again: a fresh headless game (started with the
// replay's boot seed, answered by a fixed stand-in for the server so that nothing outside the
// replay shapes the run) plays the recorded frames and input, and the distance, coins and landings
// it reaches are compared with what the replay and the result claim.
//
// Checks run on a bounded pool of worker threads with a bounded queue, so a flood of replays
// waits or is turned away ("busy") instead of taking the machine; each game is its own engine on
// its own thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace verify {

enum class Verdict {
    Genuine,     // the replay reaches what it and the claim say
    Mismatch,    // it plays, but to another result than claimed
    Rejected,    // malformed, too long or large, of other content: not played
    Busy,        // the queue was full
    Failed,      // the game could not be started
};

const char* VerdictName(Verdict v);

// What the submitter says the run reached (the result fields of its run report).
struct Claim {
    int theme = 0;
    float distance = 0.0f;
    int coins = 0;
};

struct Outcome {
    Verdict verdict = Verdict::Failed;
    std::string reason;  // why it is not genuine; empty when it is
    float distance = 0.0f;
    int coins = 0;
    int landings = 0;
    double gameSeconds = 0.0;  // game seconds played again (a session replay's frames before its run too)
    double runSeconds = 0.0;   // of them, the run's own
};

struct VerifierOptions {
    std::filesystem::path packageDir;  // the packaged content the game plays with
    // Scratch data folders of the games (each removed after its check); empty: the games keep their
    // preferences in memory and write nothing.
    std::filesystem::path workDir;
    unsigned workers = 2;
    std::size_t queueLimit = 64;       // checks waiting for a worker
};

class RunVerifier {
public:
    explicit RunVerifier(VerifierOptions options);
    ~RunVerifier();
    RunVerifier(const RunVerifier&) = delete;
    RunVerifier& operator=(const RunVerifier&) = delete;

    // Queues a check; the future holds its outcome (Busy at once when the queue is full).
    std::future<Outcome> Submit(std::string replayBytes, Claim claim);
    // Checks on the calling thread.
    Outcome Check(const std::string& replayBytes, const Claim& claim);

    std::uint32_t contentVersion() const { return contentVersion_; }

private:
    struct Job {
        std::string bytes;
        Claim claim;
        std::promise<Outcome> done;
    };
    void Work();

    VerifierOptions options_;
    std::uint32_t contentVersion_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::uint64_t nextGame_ = 0;
};

}  // namespace verify
