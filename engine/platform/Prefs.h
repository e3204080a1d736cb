#pragma once
// The device's key-value preferences: integer, float and string values under string keys, kept in
// one JSON file. Each value keeps its type across a reload. A missing file starts empty; a file that
// cannot be read or parsed also starts empty (with an error line in the log) and the next Save()
// replaces it whole. Save() is atomic: a temporary file in the same folder, flushed to disk, then
// renamed over the old one, so a crash never leaves half a file behind.
//
// The file may come from an older or newer version of the game, or be edited by hand: values of a
// type this store does not hold (true, null, lists, objects, numbers out of range) are not readable
// here but are kept as they stand and written back by Save(), until the key is set or deleted. The
// range-checked getters are for values whose meaning has bounds (an option's range, a counter).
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

    // The stored integer clamped into [lo, hi]; `fallback` (returned as it is) when the key is absent
    // or holds another type.
    int GetIntClamped(std::string_view key, int lo, int hi, int fallback) const;
    // The stored number (a float, or an integer written by hand) clamped into [lo, hi]; `fallback`
    // when absent or of another type.
    float GetFloatClamped(std::string_view key, float lo, float hi, float fallback) const;
    // Adds `delta` to a counter kept under `key` (absent or another type: 0; a negative value counts
    // as 0), saturating at the largest int instead of overflowing. Stores and returns the new value.
    int AddToCounter(std::string_view key, int delta = 1);

    // A setter replaces the key's value, whatever type it had.
    void SetInt(std::string_view key, int value);
    // Non-finite values cannot be stored (they would not read back equal); refused with a log line.
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    // True when the key holds a value of any kind, a kept foreign one included.
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes every value to the file. True on success or when memory only; false (and a log
    // line) when the file could not be written, in which case the old file is left untouched.
    bool Save();

    // Re-reads the file, dropping unsaved changes (what a restart would see).
    void Reload();

    const Map& Values() const { return values_; }
    // Values of other types read from the file, as JSON text, written back by Save().
    const std::map<std::string, std::string, std::less<>>& Kept() const { return kept_; }
    const std::filesystem::path& Path() const { return path_; }
    // True when a value changed since the last load or successful save.
    bool Dirty() const { return dirty_; }

private:
    void Load();

    Log& log_;
    std::filesystem::path path_;
    Map values_;
    std::map<std::string, std::string, std::less<>> kept_;
    bool dirty_ = false;
};

}  // namespace engine
