/*
 * Reads a tab-separated table of texts and serves them in the current language. LoadTsv() parses
 * into local containers and moves them in only after the whole text has been read, so a failed
 * load leaves the previous table in use. GetTerm() picks the column by currentIndex_, which
 * LoadTsv() and SetLanguage() keep in step with current_. A successful load and a real change of
 * language both call the listeners through Notify().
 */
#include "engine/platform/Localization.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Empty cells are kept so that columns stay aligned: "a", tab, tab, "b" gives three cells. The
// cells are views into the line and must not outlive its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string Unescape(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        // A backslash before any other character, or at the end of the cell, is kept as it stands.
        if (cell[i] == '\\' && i + 1 < cell.size()) {
            const char next = cell[i + 1];
            if (next == 'n' || next == 't' || next == '\\') {
                out += next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += cell[i];
    }
    return out;
}

}  // namespace

Localization::Localization(Log& log) : log_(log) {}

bool Localization::LoadTsv(std::string_view text) {
    // A UTF-8 byte order mark would otherwise become part of the first header cell and fail the
    // "key" test.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::vector<std::string> languages;
    std::map<std::string, std::vector<std::string>, std::less<>> terms;
    bool haveHeader = false;
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // Done before the blank test, so that an empty line ending in CR LF counts as blank.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank lines and '#' comment lines carry no terms.
        if (line.empty() || line.front() == '#') continue;

        const auto cells = SplitTabs(line);
        const std::string where = "Localization: line " + std::to_string(lineNo);
        if (!haveHeader) {
            if ((cells.front() != "Key" && cells.front() != "key") || cells.size() < 2) {
                log_.Error(where + ": the header must be \"key\" followed by language names");
                return false;
            }
            for (std::size_t i = 1; i < cells.size(); ++i) {
                const std::string name(cells[i]);
                if (name.empty() || std::find(languages.begin(), languages.end(), name) != languages.end()) {
                    log_.Error(where + ": empty or repeated language name \"" + name + "\"");
                    return false;
                }
                languages.push_back(name);
            }
            haveHeader = true;
            continue;
        }
        const std::string key(cells.front());
        if (key.empty()) {
            log_.Error(where + ": row without a key skipped");
            continue;
        }
        if (terms.find(key) != terms.end()) {
            log_.Error(where + ": repeated key \"" + key + "\" skipped");
            continue;
        }
        if (cells.size() > languages.size() + 1) {
            log_.Warning(where + ": cells past the last language ignored");
        }
        std::vector<std::string> texts(languages.size());
        // A short row leaves the rest empty: with three languages, a key and one text give {text,
        // "", ""}. Unescaping comes after the split, so an escaped tab can't start a new cell.
        for (std::size_t i = 0; i < languages.size() && i + 1 < cells.size(); ++i) texts[i] = Unescape(cells[i + 1]);
        terms.emplace(key, std::move(texts));
    }
    if (!haveHeader) {
        log_.Error("Localization: empty table");
        return false;
    }

    languages_ = std::move(languages);
    terms_ = std::move(terms);
    reportedMissing_.clear();
    // A reload keeps the current language if the new table has it, in whatever column, and
    // otherwise falls back to the first. The header test ensures at least one language, so index 0
    // exists.
    const auto it = std::find(languages_.begin(), languages_.end(), current_);
    currentIndex_ = it == languages_.end() ? 0 : static_cast<std::size_t>(it - languages_.begin());
    current_ = languages_[currentIndex_];
    Notify();
    return true;
}

// An empty text in the current language falls back to the first column, and then to the key
// itself.
std::string Localization::GetTerm(std::string_view key) const {
    const auto it = terms_.find(key);
    if (it != terms_.end()) {
        const auto& texts = it->second;
        if (currentIndex_ < texts.size() && !texts[currentIndex_].empty()) return texts[currentIndex_];
        if (!texts.empty() && !texts.front().empty()) return texts.front();
    }
    // Each missing key is logged once per loaded table, however often it is asked for.
    if (reportedMissing_.find(key) == reportedMissing_.end()) {
        reportedMissing_.emplace(key);
        log_.Warning("Localization: no text for term \"" + std::string(key) + "\"");
    }
    return std::string(key);
}

bool Localization::SetLanguage(std::string_view name) {
    const auto it = std::find(languages_.begin(), languages_.end(), name);
    if (it == languages_.end()) return false;
    if (current_ == name) return true;
    currentIndex_ = static_cast<std::size_t>(it - languages_.begin());
    current_ = *it;
    Notify();
    return true;
}

int Localization::AddLanguageChangedListener(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Localization::RemoveLanguageChangedListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Localization::Notify() {
    // By id: a listener may add or remove listeners while the list runs; removed ones are skipped,
    // added ones wait for the next change.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& entry : listeners_) ids.push_back(entry.first);
    for (int id : ids) {
        const auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& e) { return e.first == id; });
        if (it == listeners_.end() || !it->second) continue;
        // The call runs on a copy, because a listener that removes itself would destroy the
        // function being run.
        const Listener call = it->second;
        call();
    }
}

}  // namespace engine
