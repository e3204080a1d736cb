#pragma once
// The device's key-value preferences: integer, float and string values under string keys, kept in
// one JSON file. Each value keeps its type across a reload. A missing file starts empty; a file that
// cannot be read or parsed also starts empty (with an error line in the log) and the next Save()
// replaces it whole. Save() is atomic: a temporary file in the same folder, flushed to disk, then
// renamed over the old one, so a crash never leaves half a file behind.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Log;

class Prefs {
public:
    using Value = std::variant<int, float, std::string>;
    using Map = std::map<std::string, Value, std::less<>>;

    // Files larger than this are not read (treated as unreadable).
    static constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

    // `path` empty: memory only, Save() writes nothing.
    explicit Prefs(Log& log, std::filesystem::path path = {});

    // A getter returns `fallback` when the key is absent or holds a value of another type.
    int GetInt(std::string_view key, int fallback = 0) const;
    float GetFloat(std::string_view key, float fallback = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const;

    // A setter replaces the key's value, whatever type it had.
    void SetInt(std::string_view key, int value);
    // Non-finite values cannot be stored (they would not read back equal); refused with a log line.
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes every value to the file. True on success or when memory only; false (and a log
    // line) when the file could not be written, in which case the old file is left untouched.
    bool Save();

    // Re-reads the file, dropping unsaved changes (what a restart would see).
    void Reload();

    const Map& Values() const { return values_; }
    const std::filesystem::path& Path() const { return path_; }
    // True when a value changed since the last load or successful save.
    bool Dirty() const { return dirty_; }

private:
    void Load();

    Log& log_;
    std::filesystem::path path_;
    Map values_;
    bool dirty_ = false;
};

}  // namespace engine
