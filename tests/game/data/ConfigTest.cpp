// The tuning values: one instance reached through ins(), the preference switches, the house scene
// values and the tuning file reader.
#include <gtest/gtest.h>

#include <optional>

#include "game/data/Config.h"
#include "tests/game/data/DataFixture.h"

using game::Config;
using gametest::DataFixture;

namespace {

// The tests drive Config::ins() against the engine that the DataFixture base builds anew for each
// test, with in-memory preferences and a log. The sound switches come from the preferences, so a
// test stores them before its first ins() call. ApplySceneDefaults then lays down the house
// values, and LoadFrom overrides the ones its text names. Error counts are read from the same
// engine's log.
class Tuning : public ::testing::Test, public DataFixture {};

}  // namespace

TEST_F(Tuning, AnInstanceMadeByInsHasZeroAndFalseAndBothSoundSwitchesOn) {
    Config& c = Config::ins();
    EXPECT_EQ(c.PLAYER_MOVING_X_AXIS_SPEED, 0.0f);
    EXPECT_EQ(c.PLAYER_JUMP_HEIGHT, 0.0f);
    EXPECT_EQ(c.PLAYER_JUMP_UP_SPEED, 0.0f);
    EXPECT_EQ(c.PLAYER_JUMP_DOWN_SPEED, 0.0f);
    EXPECT_EQ(c.PLAYER_JUMP_MAX_HEIGHT_SPEED, 0.0f);
    EXPECT_EQ(c.PLAYER_GLIDE_DOWN_SPEED, 0.0f);
    EXPECT_EQ(c.ENEMY_MOVING_SPEED, 0.0f);
    EXPECT_FALSE(c.USE_PLAYER_POSITION_GUIDE);
    EXPECT_FALSE(c.USE_PLAYER_FAIL_COLLIDER);
    EXPECT_FALSE(c.SHADOW_ON);
    EXPECT_TRUE(c.SOUND_ON);  // no "Opt_SOUND" stored
    EXPECT_TRUE(c.BGM_ON);
    EXPECT_EQ(c.object().name(), "Config");
    // A second call must answer the same object, or values set through one reference would be lost
    // to later callers.
    EXPECT_EQ(&Config::ins(), &c);
}

TEST_F(Tuning, SoundSwitchesFollowTheStoredPreferences) {
    struct Case {
        std::optional<int> sound;  // nullopt: not stored
        std::optional<int> bgm;
        bool soundOn;
        bool bgmOn;
    };
    // Numbers other than 0 and 1 (an edited file) read as the nearer of the two, as the sound
    // player reads them.
    const Case cases[] = {{1, 0, true, false},        {0, 1, false, true},
                          {std::nullopt, 2, true, true}, {-1, std::nullopt, false, true},
                          {2147483647, -2147483647 - 1, true, false}};
    // Each case gets its own engine, because an instance lasts as long as its engine and would
    // keep the switches of the case before. Traced: 2 reads as on, -1 as off, and the largest and
    // smallest int as on and off.
    for (const Case& c : cases) {
        ::engine::Engine e;
        auto& p = e.AddService(std::make_unique<::engine::Prefs>(e.log()));
        // Skipping the call leaves the key absent, which reads as on. That differs from a stored
        // 0, which reads as off.
        if (c.sound) p.SetInt("Opt_SOUND", *c.sound);
        if (c.bgm) p.SetInt("Opt_BGM", *c.bgm);
        EXPECT_EQ(static_cast<bool>(Config::ins().SOUND_ON), c.soundOn) << c.sound.value_or(-99);
        EXPECT_EQ(static_cast<bool>(Config::ins().BGM_ON), c.bgmOn) << c.bgm.value_or(-99);
    }
}

TEST_F(Tuning, InsFindsTheSceneConfigAndKeepsItAcrossSceneChanges) {
    Config* placed = nullptr;
    engine.RegisterScene("scPlay", [&](::engine::Scene& s) {
        placed = s.CreateObject("Tuning")->AddComponent<Config>();
        placed->ApplySceneDefaults();
    });
    engine.RegisterScene("scLobby", [](::engine::Scene& s) { s.CreateObject("Lobby"); });
    engine.LoadScene("scPlay");
    engine.RunFrames(1);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(&Config::ins(), placed);
    EXPECT_FLOAT_EQ(Config::ins().PLAYER_JUMP_HEIGHT, Config::SceneValues::PLAYER_JUMP_HEIGHT);
    engine.LoadScene("scLobby");
    engine.RunFrames(2);
    EXPECT_FALSE(engine.IsSceneLoaded("scPlay"));
    EXPECT_EQ(&Config::ins(), placed);
    // A newly made instance would have false here, so true shows that the placed component itself
    // outlived its scene.
    EXPECT_TRUE(Config::ins().USE_PLAYER_FAIL_COLLIDER);
}

TEST_F(Tuning, ASecondConfigIsDestroyed) {
    // This call comes first so that the instance is already claimed when the second component
    // arrives. The newcomer then loses its whole object, not just the component.
    Config& first = Config::ins();
    ::engine::Object* second = engine.CreateObject("Another");
    second->AddComponent<Config>();
    engine.RunFrames(1);
    EXPECT_EQ(engine.Find("Another"), nullptr);
    EXPECT_EQ(&Config::ins(), &first);
}

TEST_F(Tuning, SceneDefaultsSetTheHouseValuesAndKeepTheSoundSwitches) {
    prefs->SetInt("Opt_SOUND", 0);
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    EXPECT_FLOAT_EQ(c.PLAYER_MOVING_X_AXIS_SPEED, 0.02f);
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_HEIGHT, 0.5f);
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_UP_SPEED, 0.03f);
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_DOWN_SPEED, 0.03f);
    EXPECT_FLOAT_EQ(c.PLAYER_GLIDE_DOWN_SPEED, 0.0005f);
    EXPECT_TRUE(c.USE_PLAYER_POSITION_GUIDE);
    EXPECT_TRUE(c.USE_PLAYER_FAIL_COLLIDER);
    EXPECT_FALSE(c.SOUND_ON);
    EXPECT_TRUE(c.BGM_ON);
}

TEST_F(Tuning, LoadFromSetsTheNamedValues) {
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    // The whole number 1 is accepted for a float value. SHADOW_ON is true among the house values,
    // so the false checked below can only come from this text.
    ASSERT_TRUE(c.LoadFrom(R"({"PLAYER_JUMP_HEIGHT": 0.55, "SHADOW_ON": false, "ENEMY_MOVING_SPEED": 1})"));
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_HEIGHT, 0.55f);
    EXPECT_FLOAT_EQ(c.ENEMY_MOVING_SPEED, 1.0f);
    EXPECT_FALSE(c.SHADOW_ON);
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_UP_SPEED, 0.03f);  // not mentioned: kept
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Tuning, LoadFromRefusesABadFileWholeAndChangesNothing) {
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    // Two texts put a valid 0.9 before the faulty entry, so a reader that assigned while parsing
    // would leave 0.9 instead of 0.5. 1e300 fits a double but not a float, whose limit is about
    // 3.4e38. SOUND_ON is refused because it is a preference, not a tuning value.
    const char* bad[] = {
        "not json",
        "[1, 2]",
        R"({"PLAYER_JUMP_HEIGHT": 0.9, "PLAYER_JUMP_HIGHT": 1})",
        R"({"PLAYER_JUMP_HEIGHT": 0.9, "SHADOW_ON": 1})",
        R"({"PLAYER_JUMP_HEIGHT": "0.9"})",
        R"({"PLAYER_JUMP_HEIGHT": 1e300})",
        R"({"SOUND_ON": false})",
    };
    for (const char* text : bad) {
        // Clearing lets Errors() count the lines of this text alone.
        engine.log().Clear();
        EXPECT_FALSE(c.LoadFrom(text)) << text;
        EXPECT_EQ(Errors(), 1) << text;
        EXPECT_FLOAT_EQ(c.PLAYER_JUMP_HEIGHT, 0.5f) << text;
        EXPECT_TRUE(c.SHADOW_ON) << text;
        EXPECT_TRUE(c.SOUND_ON) << text;
    }
}
