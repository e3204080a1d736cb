#pragma once
// The themes' records (see common/ThemeRecord.h), read once per engine from the packaged theme
// files "World/Theme_<n>.xml" the first time they are asked for. Code indexes them by theme
// (1 Savanna ... kCount); theme 0 and any index outside the range read as the empty record, whose
// name is "none" and whose counts are 0, so a caller keeps its own value for them.
#include <array>

#include "common/Tables.h"
#include "common/ThemeRecord.h"
#include "engine/core/Engine.h"

namespace engine {
class Resources;
}

namespace game {

class Themes {
public:
    static constexpr int kCount = common::kThemeCount;

    // The engine's records (loaded on first use; a file that is missing or does not parse is
    // logged and leaves its theme's record empty).
    static const Themes& Of(engine::Engine& e);
    // Reads the records from `from` into the engine now (an engine whose own resources are not
    // the package, as in tests), replacing any read before.
    static const Themes& Install(engine::Engine& e, const engine::Resources& from);
    // Records given directly (tests).
    explicit Themes(std::array<common::ThemeRecord, kCount> records);

    const common::ThemeRecord& Get(int theme) const;
    static bool IsTheme(int theme) { return theme >= 1 && theme <= kCount; }

private:
    std::array<common::ThemeRecord, kCount> records_;
    common::ThemeRecord none_;
};

}  // namespace game
