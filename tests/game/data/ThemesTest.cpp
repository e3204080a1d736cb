// The themes' records as the game reads them from the package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/platform/Resources.h"
#include "game/data/Themes.h"
#include "tests/support/TestDir.h"

namespace game {
namespace {

TEST(Themes, ThePackagedRecordsAreIndexedByTheme) {
    engine::Engine e;
    e.AddService(std::make_unique<engine::Resources>(e.log(), std::filesystem::path(HERDHOP_BINARY_DIR) / "package"));
    const Themes& themes = Themes::Of(e);
    // Compares addresses, not contents: the second call must hand back the same object.
    EXPECT_EQ(&Themes::Of(e), &themes) << "read once per engine";
    const char* names[] = {"Savanna", "Jungle", "Glacier", "Volcano"};
    for (int t = 1; t <= Themes::kCount; ++t) {
        const common::ThemeRecord& r = themes.Get(t);
        EXPECT_EQ(r.id, t);
        // Theme ids start at 1 and the array at 0, so theme 3 is checked against names[2],
        // "Glacier". The array needs a name for each id up to kCount.
        EXPECT_EQ(r.name, names[t - 1]);
        EXPECT_GT(r.birdSpawnNeedCount, 0);
        EXPECT_FALSE(r.music.empty());
    }
    for (int notATheme : {0, -1, Themes::kCount + 1}) {
        EXPECT_EQ(themes.Get(notATheme).name, "none") << notATheme;
        EXPECT_EQ(themes.Get(notATheme).birdSpawnNeedCount, 0) << notATheme;
    }
    // Checked last, so it also shows that asking for an id out of range logs nothing.
    EXPECT_TRUE(e.log().Lines().empty()) << "nothing to report about the shipped records";
}

TEST(Themes, AMissingOrBrokenFileIsLoggedAndLeavesThatThemeEmpty) {
    herdhop_test::TestDir dir;
    std::filesystem::create_directories(dir / "World");
    {
        // The tag is never closed, so this file does not parse. Each temporary stream closes at
        // the end of its statement, so the text is on disk before the engine reads it. Theme_1.xml
        // is left out on purpose.
        std::ofstream(dir / "World" / "Theme_2.xml") << "<Theme id=\"2\" name=\"Jungle\"";
        std::ofstream(dir / "World" / "Theme_3.xml") << "<Theme id=\"3\" name=\"Glacier\"><Run music=\"Theme_3\"/></Theme>";
    }
    engine::Engine e;
    e.AddService(std::make_unique<engine::Resources>(e.log(), dir.path()));
    const Themes& themes = Themes::Of(e);
    // A valid id whose file is missing gives an empty name, unlike the "none" of an id out of
    // range.
    EXPECT_EQ(themes.Get(1).name, "");
    EXPECT_EQ(themes.Get(1).birdSpawnNeedCount, 0);
    // Theme 3 parses but is incomplete: what it does hold is kept, and each missing part is only
    // logged.
    EXPECT_EQ(themes.Get(3).name, "Glacier");
    EXPECT_EQ(themes.Get(3).music, "Theme_3");
    EXPECT_TRUE(e.log().Contains("World/Theme_1.xml: not packaged; the theme has no record"));
    EXPECT_TRUE(e.log().Contains("World/Theme_2.xml: not XML; the theme has no record"));
    EXPECT_TRUE(e.log().Contains("World/Theme_3.xml: <Run> has no attribute birdSpawnNeedCount"));
    EXPECT_TRUE(e.log().Contains("World/Theme_3.xml: <Theme> has no <Look> (light and fog)"));
}

// The records are read once per process for the same files: another engine reading them gets the
// same records and the same error lines, and one reading other files gets its own.
TEST(Themes, EnginesReadingTheSameFilesGetTheSameRecordsAndLines) {
    herdhop_test::TestDir dir;
    std::filesystem::create_directories(dir / "World");
    std::ofstream(dir / "World" / "Theme_3.xml") << "<Theme id=\"3\" name=\"Glacier\"><Run music=\"Theme_3\"/></Theme>";
    engine::Engine a;
    engine::Engine b;
    a.AddService(std::make_unique<engine::Resources>(a.log(), dir.path()));
    b.AddService(std::make_unique<engine::Resources>(b.log(), dir.path()));
    EXPECT_EQ(Themes::Of(a).Get(3).name, "Glacier");
    EXPECT_EQ(Themes::Of(b).Get(3).name, "Glacier");
    // Without this check, two empty logs would pass the comparison below.
    EXPECT_FALSE(a.log().Lines().empty());
    // The whole lists are compared, so the second engine must log the same lines in the same
    // order, even though the records are shared.
    EXPECT_EQ(a.log().Lines(), b.log().Lines());

    engine::Engine c;
    auto& resources = c.AddService(std::make_unique<engine::Resources>(c.log(), dir.path()));
    // Added before the first Themes::Of(c). The entry has the same path as the file on disk and
    // takes its place for this engine, although the folder is the same.
    resources.AddMemory("World/Theme_3.xml", std::string_view("<Theme id=\"3\" name=\"Ice\"><Run music=\"Ice\"/></Theme>"));
    EXPECT_EQ(Themes::Of(c).Get(3).name, "Ice");
    EXPECT_EQ(Themes::Of(c).Get(3).music, "Ice");
    // Asked again after the third engine has read "Ice": its records must not replace those the
    // first engine already holds.
    EXPECT_EQ(Themes::Of(a).Get(3).name, "Glacier");
}

}  // namespace
}  // namespace game
