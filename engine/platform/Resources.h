#pragma once
// Packaged resources: text and bytes by a path relative to the package folder ("Data/ChaList",
// "XML/Tables"). Paths use '/' and may not leave the package folder: absolute paths, ".."
// components and backslashes are refused with a log line. In-memory entries added with
// AddMemory() take precedence over files, so tests can supply their own fixtures. Files up to 1 MiB
// are kept in memory once read, for every Resources of the process: a later read of one whose size,
// modification time and file number are unchanged is served from there (thread-safe).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

class Resources {
public:
    // `root` empty: only in-memory entries exist.
    explicit Resources(Log& log, std::filesystem::path root = {});

    // The file's text; a leading UTF-8 byte order mark is dropped. nullopt when absent or refused.
    std::optional<std::string> LoadText(std::string_view path) const;
    std::optional<std::vector<std::uint8_t>> LoadBytes(std::string_view path) const;
    bool Exists(std::string_view path) const;

    // Registers (or replaces) an in-memory entry. False, with a log line, for a refused path.
    bool AddMemory(std::string_view path, std::vector<std::uint8_t> bytes);
    bool AddMemory(std::string_view path, std::string_view text);
    void RemoveMemory(std::string_view path);
    void ClearMemory() { memory_.clear(); }

    const std::filesystem::path& Root() const { return root_; }
    void SetRoot(std::filesystem::path root) { root_ = std::move(root); }

    // The path in canonical form ("a/./b//c" -> "a/b/c"), or nullopt when it would leave the root.
    static std::optional<std::string> Normalize(std::string_view path);

private:
    std::optional<std::string> Check(std::string_view path) const;
    // Hands the entry's bytes to `take` (once); false when there is none.
    using Take = std::function<void(const std::uint8_t* data, std::size_t size)>;
    bool Read(const std::string& normalized, const Take& take) const;

    Log& log_;
    std::filesystem::path root_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> memory_;
};

}  // namespace engine
