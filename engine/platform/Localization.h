#pragma once
// Terms per language. The table is TSV text (UTF-8): a header row "Key" followed by one column per
// language name ("English", "Korean", ...), then one row per term. In a cell, "\n" stands for a
// line break, "\t" for a tab and "\\" for a backslash.
//
// GetTerm() answers in the current language; an empty or missing cell falls back to the first
// language, and a term missing there too answers the key itself (logged once per key).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

class Localization {
public:
    using Listener = std::function<void()>;

    explicit Localization(Log& log);

    // Replaces the table. False, with a log line naming the line, when the text has no valid header;
    // the previous table is then kept. Bad rows (no key, a repeated key) are skipped with a log line.
    // The current language is kept when the new table has it, else it becomes the first language.
    // Listeners run after a successful load.
    bool LoadTsv(std::string_view text);

    std::string GetTerm(std::string_view key) const;
    bool HasTerm(std::string_view key) const { return terms_.find(key) != terms_.end(); }

    const std::vector<std::string>& Languages() const { return languages_; }
    // Empty until a table with at least one language is loaded.
    const std::string& CurrentLanguage() const { return current_; }
    // False (nothing changes) for a language the table does not have. The listeners run when the
    // language actually changes.
    bool SetLanguage(std::string_view name);

    // Listeners run, in the order added, whenever the shown texts may have changed.
    int AddLanguageChangedListener(Listener listener);
    void RemoveLanguageChangedListener(int id);

private:
    void Notify();

    Log& log_;
    std::vector<std::string> languages_;
    std::string current_;
    std::size_t currentIndex_ = 0;
    std::map<std::string, std::vector<std::string>, std::less<>> terms_;  // key -> text per language
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
    mutable std::set<std::string, std::less<>> reportedMissing_;
};

}  // namespace engine
