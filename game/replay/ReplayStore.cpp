/*
 * Stores encoded replays as files and reads them back. Keep makes the directory, shifts the
 * numbered runs, writes the new one as last-1 and then, if it went further, the same bytes as its
 * theme's best. Load goes through ReadReplayFile, which tests the size first, and hands the bytes
 * to DecodeReplay.
 */
#include "game/replay/ReplayStore.h"

#include <fstream>
#include <system_error>

namespace game {

namespace {

bool WriteAtomically(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        // The inner scope closes the stream before the rename, which some platforms refuse on an
        // open file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // A stream keeps its failure state, so this one test covers the open, the write and the
        // flush.
        if (!out) {
            if (error != nullptr) *error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        if (error != nullptr) *error = "cannot replace " + path.string() + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

bool ReadReplayFile(const std::filesystem::path& path, std::string& out, std::size_t limit, std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        if (error != nullptr) *error = "cannot read " + path.string() + ": " + ec.message();
        return false;
    }
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > limit) {
        if (error != nullptr) *error = path.string() + " is larger than " + std::to_string(limit) + " bytes";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.assign(static_cast<std::size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(size));
    // Also fails when fewer than `size` bytes arrive, as when the file shrank after it was
    // measured.
    if (!in) {
        if (error != nullptr) *error = "cannot read " + path.string();
        return false;
    }
    return true;
}

ReplayStore::ReplayStore(std::filesystem::path dataDir) : dir_(std::move(dataDir) / "replays") {}

std::filesystem::path ReplayStore::lastPath(int index) const {
    return dir_ / ("last-" + std::to_string(index) + ".hhr");
}

std::filesystem::path ReplayStore::bestPath(int theme) const {
    return dir_ / ("best-" + std::to_string(theme) + ".hhr");
}

std::optional<Replay> ReplayStore::Load(const std::filesystem::path& path, std::string* error) {
    std::string bytes;
    if (!ReadReplayFile(path, bytes, Replay::kMaxBytes, error)) return std::nullopt;
    return DecodeReplay(bytes, error);
}

bool ReplayStore::Keep(const Replay& replay, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        if (error != nullptr) *error = "cannot create " + dir_.string() + ": " + ec.message();
        return false;
    }
    // Shift the last runs down by one; the oldest goes.
    for (int i = kLastRuns - 1; i >= 1; --i) {
        // Goes from the oldest: last-4 replaces last-5, and finally last-1 becomes last-2, so no
        // run is overwritten before it has moved. Gaps are skipped.
        if (std::filesystem::exists(lastPath(i), ec)) std::filesystem::rename(lastPath(i), lastPath(i + 1), ec);
    }
    const std::string bytes = EncodeReplay(replay);
    if (!WriteAtomically(lastPath(1), bytes, error)) return false;
    // A best that is missing or cannot be decoded counts as none, so this run replaces it; an
    // equal distance keeps the older one.
    const std::optional<Replay> best = Load(bestPath(replay.theme));
    if (!best || replay.result.distance > best->result.distance) {
        return WriteAtomically(bestPath(replay.theme), bytes, error);
    }
    return true;
}

}  // namespace game
