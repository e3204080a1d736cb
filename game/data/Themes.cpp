/*
 * Turns the packaged theme files into records and hands them out by theme number. An engine's
 * first request, or an explicit install, gathers the files' texts, parses them or picks up an
 * earlier parse of the same texts, and stores a copy of the records as a service of that engine.
 * Error lines travel with the parsed result, so an engine that reuses a parse still logs them.
 */
#include "game/data/Themes.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/platform/Resources.h"

namespace game {

namespace {

using Records = std::array<common::ThemeRecord, Themes::kCount>;
using Texts = std::array<std::optional<std::string>, Themes::kCount>;

std::string ThemePath(int t) { return "World/Theme_" + std::to_string(t) + ".xml"; }

// The records read from the theme files' texts, and the error lines reading them gave.
struct ReadRecords {
    Texts texts;
    Records records;
    std::vector<std::string> errors;
};

ReadRecords Read(Texts texts) {
    ReadRecords out;
    for (int t = 1; t <= Themes::kCount; ++t) {
        const auto i = static_cast<std::size_t>(t - 1);
        common::ThemeRecord& r = out.records[i];
        // Set before the checks, so a record skipped by either `continue` still carries its theme
        // number.
        r.id = t;
        const std::string path = ThemePath(t);
        const std::optional<std::string>& text = texts[i];
        if (!text) {
            out.errors.push_back(path + ": not packaged; the theme has no record");
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_buffer(text->data(), text->size())) {
            out.errors.push_back(path + ": not XML; the theme has no record");
            continue;
        }
        std::vector<common::ThemeRecordProblem> problems;
        r = common::ReadThemeRecord(doc.document_element(), problems);
        for (const auto& p : problems) out.errors.push_back(path + ": " + p.message);
    }
    // Moved only after the loop, because `text` refers into this array on each pass. The texts
    // stay beside the records as the key ReadOnce compares.
    out.texts = std::move(texts);
    return out;
}

// The theme files are the same for every game of the process: read once per set of texts (the
// latest few kept), shared read-only.
std::shared_ptr<const ReadRecords> ReadOnce(Texts texts) {
    constexpr std::size_t kKept = 4;
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const ReadRecords>> kept;
    {
        std::lock_guard lock(mutex);
        for (const auto& k : kept) {
            if (k->texts == texts) return k;
        }
    }
    // Parsed with the mutex released, so lookups are not held up by it. Two threads that miss
    // together each parse and insert their own equal result.
    auto read = std::make_shared<const ReadRecords>(Read(std::move(texts)));
    std::lock_guard lock(mutex);
    // The newest goes in front and a fifth entry pushes out the oldest; a hit does not move its
    // entry. Holders of a dropped entry keep it alive through their pointer.
    kept.insert(kept.begin(), read);
    if (kept.size() > kKept) kept.pop_back();
    return read;
}

Records LoadRecords(engine::Engine& e, const engine::Resources* resources) {
    Texts texts;
    for (int t = 1; t <= Themes::kCount; ++t) {
        // Without resources each text stays empty, so each theme is reported as not packaged.
        if (resources != nullptr) texts[static_cast<std::size_t>(t - 1)] = resources->LoadText(ThemePath(t));
    }
    const std::shared_ptr<const ReadRecords> read = ReadOnce(std::move(texts));
    for (const std::string& line : read->errors) e.log().Error(line);
    return read->records;
}

}  // namespace

Themes::Themes(std::array<common::ThemeRecord, kCount> records) : records_(std::move(records)) { none_.name = "none"; }

const Themes& Themes::Of(engine::Engine& e) {
    if (const Themes* t = e.TryService<Themes>()) return *t;
    return e.AddService(std::make_unique<Themes>(LoadRecords(e, e.TryService<engine::Resources>())));
}

const Themes& Themes::Install(engine::Engine& e, const engine::Resources& from) {
    return e.AddService(std::make_unique<Themes>(LoadRecords(e, &from)));
}

const common::ThemeRecord& Themes::Get(int theme) const {
    // Theme 1 is at index 0; theme 0 and kCount + 1 both give none_.
    return IsTheme(theme) ? records_[static_cast<std::size_t>(theme - 1)] : none_;
}

}  // namespace game
