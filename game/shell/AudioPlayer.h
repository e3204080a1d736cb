#pragma once
// The one sound player: a music track per theme, short effect sounds and a looping wind sound,
// on three audio sources. It honours the player's two sound options (preferences "Opt_BGM" and
// "Opt_SOUND", 1 on, 0 off) and fades the music and the wind in and out, one step a frame.
// Clips are found in the audio system's clip library by the names of the enumerations below.
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {
class AudioSource;
struct AudioClip;
}  // namespace engine

namespace game {

class AudioPlayer : public engine::Cloneable<AudioPlayer, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "AudioManager";

    // The music tracks; the value is theme - 1.
    enum class BGM : int { Theme_1 = 0, Theme_2 = 1, Theme_3 = 2, Theme_4 = 3 };

    // The effect sounds; the value is the index into audioList_EffectSound.
    enum class EffectSound : int {
        Jump = 0,
        Jump_perfect = 1,
        Jump_fever = 2,
        Fever = 3,
        Fever_crash = 4,
        Eagle_appear = 5,
        Eagle_crash = 6,
        crash = 7,
        Lion_1T_eat = 8,
        Tiger_2T_eat = 9,
        Pbear_3T_eat = 10,
        Tyranno_4T_eat = 11,
        DeathSlide_1T = 12,
        DeathSlide_2T = 13,
        DeathSlide_3T = 14,
        DeathSlide_4T = 15,
        WindRoad = 16,
        Revival = 17,
        GetCoin = 18,
        NewRecord = 19,
        BoxOpen = 20,
        QuestClear = 21,
    };
    static constexpr int kEffectSoundCount = 22;
    static constexpr int kBgmCount = 4;

    // Clip names: the enumeration names ("Jump", "Theme_1", ...).
    static std::string_view ClipName(EffectSound es);
    static std::string_view ClipName(BGM track);
    // The member of that clip name ("Lion_1T_eat", "Theme_2"), or none.
    static std::optional<EffectSound> EffectSoundNamed(std::string_view name);
    static std::optional<BGM> BGMNamed(std::string_view name);

    // Volume change per frame of every fade.
    static constexpr float kFadeStep = 0.05f;

    engine::Handle<engine::AudioSource> audio_BGM;
    engine::Handle<engine::AudioSource> audio_Effect;
    engine::Handle<engine::AudioSource> audio_WindRoad;
    std::vector<std::shared_ptr<const engine::AudioClip>> audioList_BGM;          // theme 1 first
    std::vector<std::shared_ptr<const engine::AudioClip>> audioList_EffectSound;  // in EffectSound order

    // The single instance; created on an object named "AudioManager" when there is none.
    static AudioPlayer& Instance();

    void PlayAudio_EffectSound(EffectSound es);
    // Plays the effect sound of that clip name (a theme record's sounds); an unknown name is logged.
    void PlayAudio_EffectSound(std::string_view name);
    void PlayAudio_BGM();
    void StopAudio_BGM();
    void PauseAudio_BGM();
    void VolumeUP_BGM();
    void VolumeDOWN_BGM();
    // Switches the music to the theme's track (1..4): the playing track fades out, the new one in.
    void ThemeChange_AudioList(int _theme);
    // Starts the wind and fades it in.
    void PlayAudio_WindRoad();
    // The wind fade: in when true; out, then stop, when false.
    void PlayAudio_WindRoad_Corou(bool isOn);
    void StopAudio_WindRoad();

    // Makes the three sources (children "audio_BGM", "audio_Effect", "audio_WindRoad") and fills
    // the clip lists from the clip library. The play scene calls it; so does a player that starts
    // without them. A clip missing from the library is replaced by silence of a fitting length.
    void BuildSources();

    void Awake() override;
    bool CallMethod(std::string_view name) override;

private:
    engine::Sequence BGM_Fade_In();
    engine::Sequence BGM_Fade_Out();
    engine::Sequence WindRoad_Fade(bool isOn);
    // The option's value, 0 (off) or 1 (on; other numbers are clamped to these); `absent` when the
    // preference is not set.
    int Option(std::string_view key, int absent) const;
    void FillClipLists();
};

}  // namespace game
