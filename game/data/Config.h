#pragma once
// The tuning values: jump and movement tuning, the sound and music switches, the probe and guide
// switches. One instance for the life of the game, reached through Config::ins().
//
// A Config made by ins() starts with zero and false in the scene-set values (the play scene gives
// them: ApplySceneDefaults() holds the house values, LoadFrom() reads a tuning file); SOUND_ON and
// BGM_ON come from the preferences "Opt_SOUND" and "Opt_BGM" (on when the key is absent).
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "game/data/Obscured.h"

namespace game {

class Config : public engine::Cloneable<Config, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "Config";

    ObscuredFloat PLAYER_MOVING_X_AXIS_SPEED;
    ObscuredFloat PLAYER_JUMP_HEIGHT;
    ObscuredFloat PLAYER_JUMP_UP_SPEED;
    ObscuredFloat PLAYER_JUMP_DOWN_SPEED;
    ObscuredFloat PLAYER_JUMP_MAX_HEIGHT_SPEED;
    ObscuredFloat PLAYER_GLIDE_DOWN_SPEED;
    ObscuredFloat ENEMY_MOVING_SPEED;
    ObscuredBool USE_PLAYER_POSITION_GUIDE;
    ObscuredBool USE_PLAYER_FAIL_COLLIDER;
    ObscuredBool SOUND_ON;
    ObscuredBool BGM_ON;
    ObscuredBool SHADOW_ON;

    // The house tuning that the play scene gives its Config.
    struct SceneValues {
        static constexpr float PLAYER_MOVING_X_AXIS_SPEED = 0.02f;
        static constexpr float PLAYER_JUMP_HEIGHT = 0.5f;
        static constexpr float PLAYER_JUMP_UP_SPEED = 0.03f;
        static constexpr float PLAYER_JUMP_DOWN_SPEED = 0.03f;
        static constexpr float PLAYER_JUMP_MAX_HEIGHT_SPEED = 0.0f;
        static constexpr float PLAYER_GLIDE_DOWN_SPEED = 0.0005f;
        static constexpr float ENEMY_MOVING_SPEED = 0.0f;
        static constexpr bool USE_PLAYER_POSITION_GUIDE = true;
        static constexpr bool USE_PLAYER_FAIL_COLLIDER = true;
        static constexpr bool SHADOW_ON = true;
    };

    Config() = default;
    Config(const Config& other) = default;

    // The one instance: the live one, else one found in the loaded scenes, else a new object named
    // "Config". Either way it survives scene changes.
    static Config& ins();

    void init() {}

    // Sets the scene-set values to SceneValues (SOUND_ON and BGM_ON stay as they are).
    void ApplySceneDefaults();

    // Reads a tuning file: a JSON object whose keys are field names (the scene-set ones; SOUND_ON and
    // BGM_ON belong to the preferences and are refused), floats as numbers, switches as true/false.
    // Keys it does not mention keep their values. On any fault (bad JSON, not an object, an unknown
    // key, a wrong type, a number that is not finite) nothing changes, an error line names the fault,
    // and the result is false.
    bool LoadFrom(std::string_view jsonText);

    void Awake() override;

private:
    // Registers the instance and reads the preference switches; once per instance.
    void Setup();
    // A copy (an instantiated Config) sets itself up again.
    struct OnceFlag {
        bool done = false;
        OnceFlag() = default;
        OnceFlag(const OnceFlag&) {}
        OnceFlag& operator=(const OnceFlag&) { return *this; }
    };
    OnceFlag setUp_;
};

}  // namespace game
