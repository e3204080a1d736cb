#include "game/data/Themes.h"

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/platform/Resources.h"

namespace game {

namespace {

std::array<common::ThemeRecord, Themes::kCount> LoadRecords(engine::Engine& e, const engine::Resources* resources) {
    std::array<common::ThemeRecord, Themes::kCount> records;
    for (int t = 1; t <= Themes::kCount; ++t) {
        common::ThemeRecord& r = records[static_cast<std::size_t>(t - 1)];
        r.id = t;
        const std::string path = "World/Theme_" + std::to_string(t) + ".xml";
        const auto text = resources != nullptr ? resources->LoadText(path) : std::nullopt;
        if (!text) {
            e.log().Error(path + ": not packaged; the theme has no record");
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_buffer(text->data(), text->size())) {
            e.log().Error(path + ": not XML; the theme has no record");
            continue;
        }
        std::vector<common::ThemeRecordProblem> problems;
        r = common::ReadThemeRecord(doc.document_element(), problems);
        for (const auto& p : problems) e.log().Error(path + ": " + p.message);
    }
    return records;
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
    return IsTheme(theme) ? records_[static_cast<std::size_t>(theme - 1)] : none_;
}

}  // namespace game
