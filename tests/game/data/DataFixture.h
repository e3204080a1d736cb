#pragma once
// A small engine with in-memory resources and preferences for the game-data and progress tests,
// and helpers that put sheets into the resources.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Sheet.h"
#include "common/Tables.h"
#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Resources.h"

namespace gametest {

using Rows = std::vector<std::vector<std::string>>;

class DataFixture {
public:
    DataFixture() {
        resources = &engine.AddService(std::make_unique<engine::Resources>(engine.log()));
        prefs = &engine.AddService(std::make_unique<engine::Prefs>(engine.log()));
    }

    // A well-formed sheet "Data/<name>".
    void AddSheet(const std::string& name, std::vector<std::string> headers, Rows rows) {
        common::Sheet sheet;
        sheet.name = name;
        sheet.headers = std::move(headers);
        sheet.rows = std::move(rows);
        resources->AddMemory("Data/" + name, common::EncodeSheet(sheet));
    }
    // Any sequence of strings as "Data/<name>" (row and column counts included by the caller).
    void AddStrings(const std::string& name, const std::vector<std::string>& strings) {
        resources->AddMemory("Data/" + name, common::EncodeSheetStrings(strings));
    }
    void AddBytes(const std::string& name, std::string_view bytes) { resources->AddMemory("Data/" + name, bytes); }
    // The table list naming `names` in one group.
    void AddTableList(const std::vector<std::string>& names) {
        resources->AddMemory(std::string(common::kTableListPath), common::BuildTableListXml({names}));
    }

    const std::vector<std::string>& Lines() const { return engine.log().Lines(); }
    // Number of log lines that contain `needle`.
    long Count(std::string_view needle) const {
        return std::count_if(Lines().begin(), Lines().end(),
                             [&](const std::string& l) { return l.find(needle) != std::string::npos; });
    }
    bool HasLine(std::string_view line) const {
        return std::find(Lines().begin(), Lines().end(), line) != Lines().end();
    }
    // Number of error lines.
    long Errors() const {
        return std::count(engine.log().Levels().begin(), engine.log().Levels().end(), engine::LogLevel::Error);
    }

    mutable engine::Engine engine;
    engine::Resources* resources = nullptr;
    engine::Prefs* prefs = nullptr;
};

}  // namespace gametest
