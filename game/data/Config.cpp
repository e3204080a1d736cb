/*
 * Keeps one live set of tuning values and fills it from three sources: the preferences for sound
 * and music, built-in constants, and JSON text. The accessor and the engine's wake-up call both
 * end in the same one-time setup, so either may come first. The constants and the JSON touch only
 * the scene-set fields, and whichever is applied later wins for the fields it names.
 */
#include "game/data/Config.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"

namespace game {

namespace {

constexpr const char* kOptSound = "Opt_SOUND";
constexpr const char* kOptBgm = "Opt_BGM";

// Without a preferences service the switch counts as on.
bool SwitchFromPrefs(const engine::Prefs* prefs, const char* key) {
    // Any other number reads as the nearer of off (0) and on (1), as the sound player reads it.
    return prefs == nullptr || prefs->GetIntClamped(key, 0, 1, 1) == 1;
}

}  // namespace

Config& Config::ins() {
    engine::Engine& e = engine::Engine::Current();
    Config& c = e.GetManager<Config>();
    // Covers an instance that has not been through Awake() yet; once it is set up, the call
    // returns at once.
    c.Setup();
    return c;
}

void Config::Awake() {
    engine::Engine& e = engine();
    Config* live = e.TryManager<Config>();
    if (live != nullptr && live != this) {
        // A second Config (a scene holding its own while one is alive) goes away.
        e.Destroy(&object());
        // Leaving before Setup() keeps the duplicate from registering itself or being kept across
        // scene changes.
        return;
    }
    Setup();
}

void Config::Setup() {
    if (setUp_.done) return;
    // Set before the calls below, so a nested call to Setup() would return at once.
    setUp_.done = true;
    engine::Engine& e = engine();
    e.RegisterManager(this);
    e.DontDestroyOnLoad(&object());
    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    SOUND_ON = SwitchFromPrefs(prefs, kOptSound);
    BGM_ON = SwitchFromPrefs(prefs, kOptBgm);
}

void Config::ApplySceneDefaults() {
    PLAYER_MOVING_X_AXIS_SPEED = SceneValues::PLAYER_MOVING_X_AXIS_SPEED;
    PLAYER_JUMP_HEIGHT = SceneValues::PLAYER_JUMP_HEIGHT;
    PLAYER_JUMP_UP_SPEED = SceneValues::PLAYER_JUMP_UP_SPEED;
    PLAYER_JUMP_DOWN_SPEED = SceneValues::PLAYER_JUMP_DOWN_SPEED;
    PLAYER_JUMP_MAX_HEIGHT_SPEED = SceneValues::PLAYER_JUMP_MAX_HEIGHT_SPEED;
    PLAYER_GLIDE_DOWN_SPEED = SceneValues::PLAYER_GLIDE_DOWN_SPEED;
    ENEMY_MOVING_SPEED = SceneValues::ENEMY_MOVING_SPEED;
    USE_PLAYER_POSITION_GUIDE = SceneValues::USE_PLAYER_POSITION_GUIDE;
    USE_PLAYER_FAIL_COLLIDER = SceneValues::USE_PLAYER_FAIL_COLLIDER;
    SHADOW_ON = SceneValues::SHADOW_ON;
}

bool Config::LoadFrom(std::string_view jsonText) {
    engine::Log& log = engine::Engine::Current().log();
    auto fail = [&](const std::string& why) {
        log.Error("Tuning values not applied: " + why);
        return false;
    };
    // The last argument turns parser exceptions off; bad text yields a discarded value, tested on
    // the next line.
    const nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (doc.is_discarded()) return fail("the text is not JSON");
    if (!doc.is_object()) return fail("the text is not a JSON object");

    struct FloatField {
        const char* name;
        ObscuredFloat* field;
    };
    struct BoolField {
        const char* name;
        ObscuredBool* field;
    };
    // These two tables decide which keys are accepted. SOUND_ON and BGM_ON are in neither, so they
    // end as unknown keys; a new field can be loaded only once it has an entry here.
    const FloatField floats[] = {
        {"PLAYER_MOVING_X_AXIS_SPEED", &PLAYER_MOVING_X_AXIS_SPEED},
        {"PLAYER_JUMP_HEIGHT", &PLAYER_JUMP_HEIGHT},
        {"PLAYER_JUMP_UP_SPEED", &PLAYER_JUMP_UP_SPEED},
        {"PLAYER_JUMP_DOWN_SPEED", &PLAYER_JUMP_DOWN_SPEED},
        {"PLAYER_JUMP_MAX_HEIGHT_SPEED", &PLAYER_JUMP_MAX_HEIGHT_SPEED},
        {"PLAYER_GLIDE_DOWN_SPEED", &PLAYER_GLIDE_DOWN_SPEED},
        {"ENEMY_MOVING_SPEED", &ENEMY_MOVING_SPEED},
    };
    const BoolField bools[] = {
        {"USE_PLAYER_POSITION_GUIDE", &USE_PLAYER_POSITION_GUIDE},
        {"USE_PLAYER_FAIL_COLLIDER", &USE_PLAYER_FAIL_COLLIDER},
        {"SHADOW_ON", &SHADOW_ON},
    };

    // Check everything first so that a fault changes nothing.
    std::vector<std::pair<ObscuredFloat*, float>> floatValues;
    std::vector<std::pair<ObscuredBool*, bool>> boolValues;
    for (const auto& [key, value] : doc.items()) {
        bool known = false;
        for (const auto& f : floats) {
            if (key != f.name) continue;
            known = true;
            if (!value.is_number()) return fail(key + " is not a number");
            const double d = value.get<double>();
            // The limit lies below the largest float (about 3.4e38), so the narrowing cast cannot
            // overflow: 1e39 is a valid double but is refused.
            if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return fail(key + " is not a finite number");
            floatValues.emplace_back(f.field, static_cast<float>(d));
        }
        for (const auto& b : bools) {
            if (key != b.name) continue;
            known = true;
            // Numbers do not stand in for switches. With {"PLAYER_JUMP_HEIGHT": 0.6, "SHADOW_ON":
            // 1} the 0.6 is already collected when the 1 fails here, and the jump height keeps its
            // old value.
            if (!value.is_boolean()) return fail(key + " is not true or false");
            boolValues.emplace_back(b.field, value.get<bool>());
        }
        if (!known) return fail("unknown key " + key);
    }
    // Reached only after every key has passed; an empty object gets here too and succeeds without
    // changing anything.
    for (auto& [field, v] : floatValues) *field = v;
    for (auto& [field, v] : boolValues) *field = v;
    return true;
}

}  // namespace game
