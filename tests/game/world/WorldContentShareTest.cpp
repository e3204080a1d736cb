// The packaged world content is parsed once per process for the same file texts and shared
// read-only: engines reading the same files get the same parse, an engine reading other texts gets
// its own, and faults are reported to every engine that reads them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/Resources.h"
#include "game/world/WorldContent.h"
#include "game/world/WorldScene.h"
#include "tests/game/world/WorldFixture.h"

namespace game {
namespace {

using world_test::ContentDir;
using world_test::ReadContentFile;

// An engine whose resources hold the content sources, with `name` replaced by `text` when given.
std::unique_ptr<engine::Engine> EngineWith(const std::string& name = {}, const std::string& text = {}) {
    auto e = std::make_unique<engine::Engine>();
    auto& resources = e->AddService(std::make_unique<engine::Resources>(e->log()));
    for (const std::string& file : WorldContentFileNames()) {
        const auto source = ReadContentFile(ContentDir() / file);
        EXPECT_TRUE(source.has_value()) << file;
        resources.AddMemory(std::string(kWorldDir) + "/" + file, file == name ? text : source.value_or(""));
    }
    return e;
}

TEST(WorldContentShare, SameTextsShareOneParseOtherTextsGetTheirOwn) {
    auto a = EngineWith();
    auto b = EngineWith();
    const auto first = LoadWorldContent(*a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LoadWorldContent(*a), first);
    EXPECT_EQ(LoadWorldContent(*b), first) << "another engine reading the same files";
    EXPECT_EQ(first->themes[0].pieces.size(), world_test::SourceContent().themes[0].pieces.size());
    EXPECT_EQ(first->stageTexts[0], world_test::SourceContent().stageTexts[0]);

    const std::string stage = *ReadContentFile(ContentDir() / "Stage_1.xml") + "<!-- edited -->\n";
    auto c = EngineWith("Stage_1.xml", stage);
    const auto edited = LoadWorldContent(*c);
    ASSERT_NE(edited, first);
    EXPECT_EQ(edited->stageTexts[0], stage);
    EXPECT_EQ(first->stageTexts[0], world_test::SourceContent().stageTexts[0]) << "the first parse is untouched";
    EXPECT_EQ(LoadWorldContent(*b)->stageTexts[0], world_test::SourceContent().stageTexts[0]);
    for (auto* e : {a.get(), b.get(), c.get()}) EXPECT_FALSE(e->log().Contains("World content")) << "no faults";
}

TEST(WorldContentShare, FaultsAreLoggedByEveryEngineThatReadsThem) {
    auto a = EngineWith("Groups.xml", "<Groups><Group");
    auto b = EngineWith("Groups.xml", "<Groups><Group");
    const auto first = LoadWorldContent(*a);
    EXPECT_EQ(LoadWorldContent(*b), first);
    for (auto* e : {a.get(), b.get()}) {
        EXPECT_TRUE(e->log().Contains("World content: World/Groups.xml")) << "the fault, with the file's place";
    }
    EXPECT_EQ(a->log().Lines(), b->log().Lines());
}

}  // namespace
}  // namespace game
