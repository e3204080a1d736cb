/*
 * Reads the packaged tab-separated tuning and applies it as a whole or not at all to the run
 * tuning. ParseTuning collects every fault with its line number, and ApplyTuning refuses a file
 * that has even one. Keys known to RunTuning go into a working copy, and the others are gathered
 * in a JSON document for Config. The copy replaces the engine's set only after Config has accepted
 * its part.
 */
#include "game/rider/RiderTuning.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <set>

#include "common/Sheet.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Resources.h"
#include "game/data/Config.h"
#include "game/data/RunTuning.h"

namespace game {

namespace {

// Tabs are left in place on purpose, because they separate the fields: a row ending in a tab still
// counts as having an empty last field.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string Where(int line) { return std::string(kRiderTuningPath) + ":" + std::to_string(line) + ": "; }

}  // namespace

TuningFile ParseTuning(std::string_view text) {
    TuningFile out;
    std::set<std::string, std::less<>> seen;
    bool header = false;
    int line = 0;
    while (!text.empty()) {
        // Blank lines and comments are counted as well, so the number in a message matches the
        // line seen in an editor.
        ++line;
        const std::size_t nl = text.find('\n');
        std::string_view row = Trim(text.substr(0, nl));
        // A last line without a newline is still read; the text then becomes empty and the loop
        // ends.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (row.empty() || row.front() == '#') continue;
        if (!common::IsValidUtf8(row)) {
            out.errors.push_back(Where(line) + "the line is not valid UTF-8 text");
            continue;
        }
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = row.find('\t', start);
            // Spaces around a field are dropped, so columns may be padded for reading without
            // changing a key or value.
            fields.push_back(Trim(row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start)));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (!header) {
            // Set even when the header is wrong, so a bad header gives one error and the rows
            // after it are still checked.
            header = true;
            if (fields.size() != 3 || fields[0] != "key" || fields[1] != "value" || fields[2] != "rationale") {
                out.errors.push_back(Where(line) + "the header must be \"key<TAB>value<TAB>rationale\"");
            }
            continue;
        }
        if (fields.size() != 3) {
            out.errors.push_back(Where(line) + "expected 3 fields separated by tabs, found " + std::to_string(fields.size()));
            continue;
        }
        if (fields[0].empty() || fields[1].empty() || fields[2].empty()) {
            out.errors.push_back(Where(line) + "a key, a value and a rationale are all needed");
            continue;
        }
        // The first entry for a key is kept and the later one reported; either way the error makes
        // ApplyTuning refuse the file.
        if (!seen.insert(std::string(fields[0])).second) {
            out.errors.push_back(Where(line) + "the key " + std::string(fields[0]) + " is given twice");
            continue;
        }
        out.entries.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), line});
    }
    if (!header) out.errors.push_back(Where(0) + "the file has no header line");
    return out;
}

bool ApplyTuning(const TuningFile& file, Config& config, engine::Engine& engine, std::string* fault) {
    engine::Log& log = engine.log();
    // Keeps only the first fault for the caller, who may pass null; the log gets the details.
    auto note = [fault](std::string what) {
        if (fault != nullptr && fault->empty()) *fault = std::move(what);
    };
    if (!file.errors.empty()) {
        for (const auto& e : file.errors) log.Error(e);
        note(file.errors.front());
        return false;
    }
    nlohmann::json doc = nlohmann::json::object();
    // A copy, so that a bad value further down leaves the engine's set as it was.
    RunTuning run = RunTuning::Of(engine);
    for (const auto& e : file.entries) {
        if (RunTuning::Has(e.key)) {
            std::string why;
            if (!run.Set(e.key, e.value, &why)) {
                log.Error(Where(e.line) + why);
                note(Where(e.line) + why);
                return false;
            }
            continue;
        }
        // Tested before the number, so Config receives a real boolean and not text.
        if (e.value == "true" || e.value == "false") {
            doc[e.key] = e.value == "true";
            continue;
        }
        double v = 0.0;
        const char* first = e.value.data();
        const char* last = first + e.value.size();
        const auto [end, ec] = std::from_chars(first, last, v);
        // The number must use up the whole field: "1.5x" stops at the x and is refused, as is
        // "+2", since from_chars takes no leading plus.
        if (ec != std::errc() || end != last) {
            log.Error(Where(e.line) + "the value of " + e.key + " is neither a number nor true/false: " + e.value);
            note(Where(e.line) + "the value of " + e.key + " is neither a number nor true/false");
            return false;
        }
        // Numbers are stored as floating point, so 80 reaches Config as 80.0.
        doc[e.key] = v;
    }
    // Every text is valid UTF-8 (the parser refuses other lines), so this never replaces anything.
    if (!config.LoadFrom(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
        note(std::string(kRiderTuningPath) + ": the game refuses a key or value (see the log)");
        return false;
    }
    RunTuning::Of(engine) = run;
    return true;
}

bool ApplyPackagedTuning(engine::Engine& engine, Config& config) {
    const engine::Resources* resources = engine.TryService<engine::Resources>();
    const auto text = resources != nullptr ? resources->LoadText(kRiderTuningPath) : std::nullopt;
    // An absent file is only logged and the game goes on, unlike a broken one, which stops the
    // application below.
    if (!text) {
        engine.log().Error(std::string(kRiderTuningPath) + ": not packaged; the rider keeps the house tuning");
        return false;
    }
    std::string fault;
    if (ApplyTuning(ParseTuning(*text), config, engine, &fault)) return true;
    // A packaged file that is broken is a broken build: the game does not run on half its tuning.
    if (auto* app = engine.TryService<engine::Application>()) app->Fail("broken content: " + fault);
    return false;
}

}  // namespace game
