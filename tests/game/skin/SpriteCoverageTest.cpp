// The UI skin covers the game: every sprite name that the scenes' sprites and buttons carry (on
// the title, in the lobby, during a run, active or not), that the run's screens and the tutorial
// switch to, and that the character table names for portraits, has a picture in the packaged
// atlas (UI/skin.tsv, made from content/ui/*.svg). A name without one fails with the list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/FakeHttpTransport.h"
#include "engine/ui/Atlas.h"
#include "engine/ui/Button.h"
#include "engine/ui/Sprite.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/lobby/LobbyTemplates.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/run_ui/TutoManager.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> AtlasNames() {
    std::ifstream in(fs::path(HERDHOP_BINARY_DIR) / "package" / "UI" / "skin.tsv");
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        names.insert(line.substr(0, line.find('\t')));
    }
    return names;
}

void Collect(const engine::Object& o, std::set<std::string>& out) {
    for (const auto& c : o.components()) {
        if (const auto* s = dynamic_cast<const engine::ui::Sprite*>(c.get()); s != nullptr && !s->spriteName().empty()) {
            // A sprite of an atlas of its own (an effect's icon) needs "<atlas>.<name>" or the name.
            const std::string& atlas = s->atlas();
            const std::string leaf = atlas.substr(atlas.find_last_of('/') == std::string::npos ? 0 : atlas.find_last_of('/') + 1);
            out.insert(leaf.empty() ? s->spriteName() : leaf + "." + s->spriteName() + "|" + s->spriteName());
        }
        if (const auto* b = dynamic_cast<const engine::ui::Button*>(c.get()); b != nullptr && !b->normalSprite().empty()) {
            out.insert(b->normalSprite());
        }
    }
    for (const auto& child : o.children()) Collect(*child, out);
}

void CollectScenes(engine::Engine& e, std::set<std::string>& out) {
    for (const char* name : {"scTitle", "scMessage", "scPlay", "scLobby"}) {
        if (engine::Scene* s = e.GetScene(name)) {
            for (const auto& root : s->roots()) Collect(*root, out);
        }
    }
    for (const auto& root : e.PersistentScene().roots()) Collect(*root, out);
}

class SpriteCoverage : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("herdhop-skin-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fake = std::make_shared<engine::FakeHttpTransport>();
        fake->SetHandler([](const std::string& url, const engine::HttpFields&) {
            if (url.ends_with("datas/zb_userdata.aspx")) {
                return engine::FakeHttpReply{
                    200,
                    R"(<user_data><User_Info Id="u-1" Nick="dummy" Gold="120" Cash="0" Box_Count="2" pack_1="0" )"
                    R"(pack_2="0" pack_3="0" No_Ads="0" Daily_Reward="0" Gold_buff="" Ref_Time="" /></user_data>)",
                    ""};
            }
            return engine::FakeHttpReply{200, "{}", ""};
        });
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.packageDir = fs::path(HERDHOP_BINARY_DIR) / "package";
        o.serverUrl = "http://game.test/";
        o.deviceId = "device-skin-1";
        o.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1};
        o.transport = fake;
        host = std::make_unique<game::GameHost>(o);
        game::InstallGame(*host);
    }
    void TearDown() override {
        host.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
};

TEST_F(SpriteCoverage, EverySpriteNameTheGameUsesHasAPicture) {
    const std::set<std::string> atlas = AtlasNames();
    ASSERT_FALSE(atlas.empty()) << "no UI/skin.tsv in the package";
    std::set<std::string> used;
    engine::Engine& e = host->engine();
    for (int i = 0; i < 400; ++i) {
        host->Frame();
        if (i == 2 || i == 120 || i == 399) CollectScenes(e, used);
    }
    // A run: the first tap starts it; its screens' sprites are collected as they appear.
    game::ScriptEvent tap;
    tap.kind = game::ScriptEvent::Kind::Tap;
    tap.y = -200.0f;
    host->Deliver(tap, nullptr);
    for (int i = 0; i < 240; ++i) {
        host->Frame();
        if (i % 60 == 59) CollectScenes(e, used);
    }
    // Names the code switches to later: the continue button's two looks, the tutorial's frames.
    if (auto* hud = e.Find(game::PlayUIManager::kObjectName)) {
        if (auto* ui = hud->GetComponent<game::PlayUIManager>()) {
            used.insert(ui->continueBtn_NoAds);
            used.insert(ui->continueBtn_Ads);
        }
    }
    if (auto* tuto = e.Find(game::TutoManager::kObjectName)) {
        if (auto* t = tuto->GetComponent<game::TutoManager>()) {
            used.insert(t->tuto_CharSpriteString.begin(), t->tuto_CharSpriteString.end());
            used.insert(t->tuto_HandSpriteString.begin(), t->tuto_HandSpriteString.end());
        }
    }
    // The frames each effect icon animates through while its entry is centred: the atlas's own.
    if (const auto* atlases = e.TryService<engine::ui::AtlasRegistry>()) {
        std::ifstream effects(fs::path(HERDHOP_SOURCE_DIR) / "content" / "sheets" / "EffectList.tsv");
        int checked = 0;
        for (std::string line; std::getline(effects, line);) {
            if (line.empty() || line[0] == '#' || line.rfind("id\t", 0) == 0) continue;
            const std::string leaf = line.substr(line.find_last_of('\t') + 1);
            const std::string atlasName = std::string(game::LobbyTemplates::kEffectAtlasFolder) + leaf;
            if (leaf == "none" || !atlases->Has(atlasName)) continue;
            for (const std::string& frame : atlases->SpritesWithPrefix(atlasName, "image")) used.insert(leaf + "." + frame);
            ++checked;
        }
        EXPECT_GT(checked, 0) << "the lobby registered no effect atlas";
    }
    // Portraits named by the character table.
    std::ifstream cha(fs::path(HERDHOP_SOURCE_DIR) / "content" / "sheets" / "ChaList.tsv");
    for (std::string line; std::getline(cha, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("id\t", 0) == 0) continue;
        std::istringstream cols(line);
        std::string c;
        for (int k = 0; k < 4 && std::getline(cols, c, '\t'); ++k) {
        }
        if (!c.empty()) used.insert(c);
    }
    used.erase("");
    EXPECT_GT(used.size(), 10u) << "the walk found too few sprites to mean anything";
    std::string missing;
    for (const std::string& name : used) {
        const std::size_t bar = name.find('|');  // "atlas.name|name": either picture will do
        const bool found = bar == std::string::npos ? atlas.count(name) != 0
                                                    : atlas.count(name.substr(0, bar)) != 0 || atlas.count(name.substr(bar + 1)) != 0;
        if (!found) missing += " " + name.substr(0, bar);
    }
    EXPECT_TRUE(missing.empty()) << "sprite names without a picture in content/ui/:" << missing;
}

}  // namespace
