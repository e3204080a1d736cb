/*
 * Turns a package path into bytes or text. The loaders normalize the path, then Read tries the
 * object's own memory_ entries, the process-wide cache and the disk, in that order, and hands the
 * bytes to a callback that copies them into the form the caller wants. A cache hit still costs a
 * stat call, because the entry has to match the file's present state. CacheMutex guards only the
 * shared cache; memory_ and root_ belong to one object and are not locked.
 */
#include "engine/platform/Resources.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>

#include "engine/core/Log.h"

namespace engine {

Resources::Resources(Log& log, std::filesystem::path root) : log_(log), root_(std::move(root)) {}

// Rebuilds the path from its parts, skipping "." and empty ones, so a trailing slash disappears
// too. A ".." is refused even in "a/../b", which would stay inside the folder. A path with no part
// left, such as "./", gives nullopt.
std::optional<std::string> Resources::Normalize(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        for (char c : part) {
            if (c == '\\' || c == '\0') return std::nullopt;
        }
        // A drive prefix ("C:") would name another root on some systems.
        if (out.empty() && part.size() >= 2 && part[1] == ':') return std::nullopt;
        if (!out.empty()) out += '/';
        out.append(part);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> Resources::Check(std::string_view path) const {
    auto normalized = Normalize(path);
    if (!normalized) log_.Error("Resources: refused path \"" + std::string(path) + "\" (outside the package)");
    return normalized;
}

namespace {

// Package files as read before, shared by every Resources of the process (each game host has its
// own, and a verifier pool starts a host per replay). An entry serves a read while the file has
// the size, modification time and file number it had when it was read; anything else reads it
// again.
struct CachedFile {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t inode = 0;
    std::vector<std::uint8_t> bytes;
};

constexpr std::size_t kCachedFileLimit = 1u << 20;  // larger files are read each time

std::mutex& CacheMutex() {
    static std::mutex m;
    return m;
}

// Hold CacheMutex for as long as a reference into this map is in use. Keys are the joined file
// paths, so the same resource name under two different roots gets two entries.
std::unordered_map<std::string, CachedFile>& Cache() {
    static std::unordered_map<std::string, CachedFile> files;
    return files;
}

std::int64_t ModifiedNs(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

}  // namespace

// The path must already be normalized: joining an absolute path to root_ would discard root_. When
// the result is false, take has not been called.
bool Resources::Read(const std::string& normalized, const Take& take) const {
    if (auto it = memory_.find(normalized); it != memory_.end()) {
        take(it->second.data(), it->second.size());
        return true;
    }
    if (root_.empty()) return false;
    const std::filesystem::path file = root_ / normalized;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const bool cacheable = size <= kCachedFileLimit;
    if (cacheable) {
        std::lock_guard lock(CacheMutex());
        if (auto it = Cache().find(file.native()); it != Cache().end()) {
            const CachedFile& c = it->second;
            if (c.size == size && c.modifiedNs == ModifiedNs(st) && c.inode == static_cast<std::uint64_t>(st.st_ino)) {
                // take runs under the lock here, so it must not call back into a loader, which
                // could lock the same mutex again.
                take(c.bytes.data(), c.bytes.size());  // copied once, straight into the caller's form
                return true;
            }
        }
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log_.Error("Resources: cannot open " + file.string());
        return false;
    }
    // The size it had a moment ago in one read, then whatever it has grown by since.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // If the file shrank after the stat, the unread tail of the buffer is cut off. The size then
    // differs, and the read for later growth is skipped.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    if (!in.bad() && bytes.size() == size) {
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (in.bad()) {
        log_.Error("Resources: cannot read " + file.string());
        return false;
    }
    if (cacheable) {
        std::lock_guard lock(CacheMutex());
        // The entry is stamped with the stat made before the read. If the file grew meanwhile, its
        // new size does not match and the next call reads it again.
        Cache()[file.native()] = CachedFile{size, ModifiedNs(st), static_cast<std::uint64_t>(st.st_ino), bytes};
    }
    take(bytes.data(), bytes.size());
    return true;
}

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view path) const {
    auto normalized = Check(path);
    if (!normalized) return std::nullopt;
    // Stays nullopt unless Read calls the lambda, so an empty file gives an empty vector and a
    // missing one gives nullopt.
    std::optional<std::vector<std::uint8_t>> out;
    Read(*normalized, [&](const std::uint8_t* data, std::size_t size) { out.emplace(data, data + size); });
    return out;
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    auto normalized = Check(path);
    if (!normalized) return std::nullopt;
    std::optional<std::string> out;
    Read(*normalized, [&](const std::uint8_t* data, std::size_t size) {
        std::size_t skip = 0;
        // A file of just these three bytes gives an empty string. LoadBytes leaves the mark in.
        if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) skip = 3;
        out.emplace(reinterpret_cast<const char*>(data) + skip, size - skip);
    });
    return out;
}

bool Resources::Exists(std::string_view path) const {
    auto normalized = Check(path);
    if (!normalized) return false;
    if (memory_.find(*normalized) != memory_.end()) return true;
    if (root_.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(root_ / *normalized, ec);
}

bool Resources::AddMemory(std::string_view path, std::vector<std::uint8_t> bytes) {
    auto normalized = Check(path);
    if (!normalized) return false;
    // Stored under the normalized form, so "a//b" and "a/b" are one entry and Read can find it.
    memory_[*normalized] = std::move(bytes);
    return true;
}

bool Resources::AddMemory(std::string_view path, std::string_view text) {
    return AddMemory(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void Resources::RemoveMemory(std::string_view path) {
    // Uses Normalize and not Check, so a refused path is ignored without a log line.
    if (auto normalized = Normalize(path)) {
        if (auto it = memory_.find(*normalized); it != memory_.end()) memory_.erase(it);
    }
}

}  // namespace engine
