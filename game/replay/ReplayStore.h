#pragma once
// The replays kept on the device, in "replays" beside the preferences: the last runs
// ("last-1.hhr" the newest, up to kLastRuns) and the best run of each theme ("best-<theme>.hhr",
// by distance). Files are written through a temporary file and a rename, so a crash leaves the
// old file or the new one, never half of one.
#include <filesystem>
#include <optional>
#include <string>

#include "game/replay/Replay.h"

namespace game {

class ReplayStore {
public:
    static constexpr int kLastRuns = 5;

    explicit ReplayStore(std::filesystem::path dataDir);

    // Keeps the replay as the newest of the last runs, and as its theme's best when it went
    // further than the best kept. False, with the reason, when a file could not be written.
    bool Keep(const Replay& replay, std::string* error = nullptr);

    std::filesystem::path lastPath(int index) const;  // 1 = newest
    std::filesystem::path bestPath(int theme) const;
    // Reads and decodes a kept replay; nullopt (reason in `error`) when missing or unreadable.
    static std::optional<Replay> Load(const std::filesystem::path& path, std::string* error = nullptr);

private:
    std::filesystem::path dir_;
};

// Reads a whole file; false when it cannot be read or is larger than `limit` bytes.
bool ReadReplayFile(const std::filesystem::path& path, std::string& out, std::size_t limit, std::string* error);

}  // namespace game
