/*
 * Plays music, effects and wind through three audio sources, picking clips by name or enumeration
 * value. Awake registers the one player that stays, makes missing sources and fills two clip
 * lists, which must be in enumeration order because playback indexes them by the enumeration
 * value. Starting or pausing music and playing an effect read the stored option at the call, so a
 * changed setting counts from the next call on. Theme changes and wind run as fade sequences that
 * write the volume once a frame and end early if their source is gone.
 */
#include "game/shell/AudioPlayer.h"

#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/data/Themes.h"

namespace game {

namespace {

// Position carries the meaning: entry i is the clip of EffectSound value i, so "Lion_1T_eat" at
// index 8 belongs to Lion_1T_eat = 8. Moving or inserting a name without the same change to the
// enumeration makes sounds play the wrong clip.
constexpr std::array<std::string_view, AudioPlayer::kEffectSoundCount> kEffectNames{
    "Jump",          "Jump_perfect",  "Jump_fever",    "Fever",         "Fever_crash",    "Eagle_appear",
    "Eagle_crash",   "crash",         "Lion_1T_eat",   "Tiger_2T_eat",  "Pbear_3T_eat",   "Tyranno_4T_eat",
    "DeathSlide_1T", "DeathSlide_2T", "DeathSlide_3T", "DeathSlide_4T", "WindRoad",       "Revival",
    "GetCoin",       "NewRecord",     "BoxOpen",       "QuestClear",
};
constexpr std::array<std::string_view, AudioPlayer::kBgmCount> kBgmNames{"Theme_1", "Theme_2", "Theme_3", "Theme_4"};

// Lengths of the silence that stands in for a clip the library lacks.
constexpr double kSilentEffectSeconds = 1.0;
constexpr double kSilentMusicSeconds = 60.0;
constexpr double kSilentWindSeconds = 4.0;

// A fade of 0.05 a frame is complete after 20 steps; the tolerance keeps float sums from
// adding a 21st.
constexpr float kFadeEndTolerance = 1e-4f;

}  // namespace

std::string_view AudioPlayer::ClipName(EffectSound es) {
    const int i = static_cast<int>(es);
    return i >= 0 && i < kEffectSoundCount ? kEffectNames[static_cast<std::size_t>(i)] : std::string_view{};
}

std::string_view AudioPlayer::ClipName(BGM track) {
    const int i = static_cast<int>(track);
    return i >= 0 && i < kBgmCount ? kBgmNames[static_cast<std::size_t>(i)] : std::string_view{};
}

AudioPlayer& AudioPlayer::Instance() { return engine::Engine::Current().GetManager<AudioPlayer>(); }

// Gives `absent` when there is no preference service as well as when the key is unset, so the
// caller picks the default: Awake passes 0, while playing and pausing pass 1.
int AudioPlayer::Option(std::string_view key, int absent) const {
    const auto* prefs = engine().TryService<engine::Prefs>();
    if (prefs == nullptr || !prefs->HasKey(key)) return absent;
    return prefs->GetIntClamped(key, 0, 1, absent);
}

void AudioPlayer::Awake() {
    engine::Engine& e = engine();
    // A second player (the play scene loaded again after a restart) leaves the first in place.
    if (AudioPlayer* existing = e.TryManager<AudioPlayer>(); existing != nullptr && existing != this) {
        e.Destroy(&object());
        return;
    }
    e.RegisterManager(this);
    e.DontDestroyOnLoad(&object());
    // BuildSources fills the lists itself, so the size check that follows matters when the sources
    // were already assigned but the clips were not.
    if (!audio_BGM || !audio_Effect || !audio_WindRoad) BuildSources();
    if (audioList_BGM.size() != kBgmCount || audioList_EffectSound.size() != kEffectSoundCount) FillClipLists();
    // Music stays silent until the player has switched it on once; at creation an option never
    // written counts as off (the first theme set starts the music again).
    if (Option("Opt_BGM", 0) == 0 && audio_BGM) audio_BGM->Stop();
}

void AudioPlayer::BuildSources() {
    auto makeSource = [this](const char* name, bool loop) {
        engine::Object* child = object().CreateChild(name);
        auto* source = child->AddComponent<engine::AudioSource>();
        source->SetPlayOnAwake(false);
        source->SetLoop(loop);
        return source->handleAs<engine::AudioSource>();
    };
    if (!audio_BGM) audio_BGM = makeSource("audio_BGM", true);
    if (!audio_Effect) audio_Effect = makeSource("audio_Effect", false);
    if (!audio_WindRoad) audio_WindRoad = makeSource("audio_WindRoad", true);
    FillClipLists();
}

void AudioPlayer::FillClipLists() {
    // Without an audio system both lists keep what they held, normally nothing;
    // PlayAudio_EffectSound and ThemeChange_AudioList then log an error instead of indexing an
    // empty list.
    auto* audio = engine().TryService<engine::AudioSystem>();
    if (audio == nullptr) {
        engine().log().Error("AudioPlayer: no audio system; sounds stay silent");
        return;
    }
    engine::ClipLibrary& clips = audio->clips();
    auto clipOf = [&](std::string_view name, double silentSeconds) {
        if (!clips.Has(name)) {
            engine().log().Warning("AudioPlayer: clip '" + std::string(name) + "' is missing; playing silence");
            return clips.Register(engine::AudioClip::Silent(std::string(name), silentSeconds));
        }
        return clips.Find(name);
    };
    audioList_BGM.clear();
    for (std::string_view name : kBgmNames) audioList_BGM.push_back(clipOf(name, kSilentMusicSeconds));
    audioList_EffectSound.clear();
    for (std::string_view name : kEffectNames) {
        audioList_EffectSound.push_back(clipOf(name, name == "WindRoad" ? kSilentWindSeconds : kSilentEffectSeconds));
    }
    // The wind loops on its own source, so its clip, index 16 of the effect list, is set there
    // once; a clip the source already has is kept.
    if (audio_WindRoad && !audio_WindRoad->clip()) {
        audio_WindRoad->SetClip(audioList_EffectSound[static_cast<std::size_t>(EffectSound::WindRoad)]);
    }
}

std::optional<AudioPlayer::EffectSound> AudioPlayer::EffectSoundNamed(std::string_view name) {
    for (std::size_t i = 0; i < kEffectNames.size(); ++i) {
        if (kEffectNames[i] == name) return static_cast<EffectSound>(i);
    }
    return std::nullopt;
}

std::optional<AudioPlayer::BGM> AudioPlayer::BGMNamed(std::string_view name) {
    for (std::size_t i = 0; i < kBgmNames.size(); ++i) {
        if (kBgmNames[i] == name) return static_cast<BGM>(i);
    }
    return std::nullopt;
}

void AudioPlayer::PlayAudio_EffectSound(std::string_view name) {
    if (const auto es = EffectSoundNamed(name)) {
        PlayAudio_EffectSound(*es);
    } else {
        engine().log().Error("AudioPlayer: no effect sound '" + std::string(name) + "'");
    }
}

void AudioPlayer::PlayAudio_EffectSound(EffectSound es) {
    if (Option("Opt_SOUND", 1) == 0) return;
    const int i = static_cast<int>(es);
    // The value is checked against the list as loaded, not against kEffectSoundCount, because the
    // list can be empty when no audio system was found.
    if (i < 0 || i >= static_cast<int>(audioList_EffectSound.size()) || !audioList_EffectSound[static_cast<std::size_t>(i)]) {
        engine().log().Error("AudioPlayer: no clip for effect sound " + std::to_string(i));
        return;
    }
    if (audio_Effect) audio_Effect->PlayOneShot(audioList_EffectSound[static_cast<std::size_t>(i)]);
}

// With the option off nothing starts; BGM_Fade_In still runs its steps then, but only moves the
// volume.
void AudioPlayer::PlayAudio_BGM() {
    if (Option("Opt_BGM", 1) != 0 && audio_BGM) audio_BGM->Play();
}

void AudioPlayer::StopAudio_BGM() {
    if (audio_BGM) audio_BGM->Stop();
}

void AudioPlayer::PauseAudio_BGM() {
    if (Option("Opt_BGM", 1) != 0 && audio_BGM) audio_BGM->Pause();
}

void AudioPlayer::VolumeUP_BGM() {
    if (audio_BGM) audio_BGM->SetVolume(1.0f);
}

void AudioPlayer::VolumeDOWN_BGM() {
    if (audio_BGM) audio_BGM->SetVolume(0.5f);
}

void AudioPlayer::ThemeChange_AudioList(int _theme) {
    // The theme record names its track and BGMNamed turns the name into an index: "Theme_3"
    // selects audioList_BGM[2]. An unknown name or an unfilled list leaves the current music
    // alone.
    const auto track = BGMNamed(Themes::Of(engine()).Get(_theme).music);
    if (!track || static_cast<std::size_t>(*track) >= audioList_BGM.size()) {
        engine().log().Error("AudioPlayer: no music for theme " + std::to_string(_theme));
        return;
    }
    if (!audio_BGM) return;
    // Both fades then write the volume every frame, the fade in last, so the new track rises
    // from the first frame on.
    if (audio_BGM->isPlaying()) StartSequence("BGM_Fade_Out", BGM_Fade_Out());
    // The clip must be set before the fade in starts, because BGM_Fade_In begins with
    // PlayAudio_BGM and would otherwise start the old track.
    audio_BGM->SetClip(audioList_BGM[static_cast<std::size_t>(*track)]);
    StartSequence("BGM_Fade_In", BGM_Fade_In());
}

engine::Sequence AudioPlayer::BGM_Fade_In() {
    PlayAudio_BGM();
    for (int step = 1;; ++step) {
        if (!audio_BGM) co_return;
        const float v = static_cast<float>(step) * kFadeStep;
        if (v >= 1.0f - kFadeEndTolerance) {
            audio_BGM->SetVolume(1.0f);
            co_return;
        }
        audio_BGM->SetVolume(v);
        co_await engine::NextFrame();
    }
}

// Each volume is worked out from the step count, so no error is carried from one step to the next:
// step 1 writes 0.95, step 19 writes 0.05 and step 20 writes 0.
engine::Sequence AudioPlayer::BGM_Fade_Out() {
    for (int step = 1;; ++step) {
        if (!audio_BGM) co_return;
        const float v = 1.0f - static_cast<float>(step) * kFadeStep;
        if (v <= kFadeEndTolerance) {
            // The source goes on playing, silently.
            audio_BGM->SetVolume(0.0f);
            co_return;
        }
        audio_BGM->SetVolume(v);
        co_await engine::NextFrame();
    }
}

// The source has to be started here, since WindRoad_Fade(true) only moves the volume and never
// calls Play.
void AudioPlayer::PlayAudio_WindRoad() {
    if (audio_WindRoad) audio_WindRoad->Play();
    PlayAudio_WindRoad_Corou(true);
}

void AudioPlayer::PlayAudio_WindRoad_Corou(bool isOn) {
    // One wind fade at a time: a fade out still running would otherwise stop the wind that a
    // new push has just faded in.
    StopSequence("PlayAudio_WindRoad_Corou");
    StartSequence("PlayAudio_WindRoad_Corou", WindRoad_Fade(isOn));
}

void AudioPlayer::StopAudio_WindRoad() { PlayAudio_WindRoad_Corou(false); }

engine::Sequence AudioPlayer::WindRoad_Fade(bool isOn) {
    for (int step = 1;; ++step) {
        if (!audio_WindRoad) co_return;
        const float moved = static_cast<float>(step) * kFadeStep;
        if (isOn) {
            if (moved >= 1.0f - kFadeEndTolerance) {
                audio_WindRoad->SetVolume(1.0f);
                co_return;
            }
            audio_WindRoad->SetVolume(moved);
        } else {
            const float v = 1.0f - moved;
            // Unlike the music's fade out, this one ends in Stop, so the looping wind does not run
            // on unheard. A later fade in alone would not bring it back; PlayAudio_WindRoad must
            // start it again.
            if (v <= kFadeEndTolerance) {
                audio_WindRoad->SetVolume(0.0f);
                audio_WindRoad->Stop();
                co_return;
            }
            audio_WindRoad->SetVolume(v);
        }
        co_await engine::NextFrame();
    }
}

// Lets a caller run these operations by text name. Methods that take an argument, such as
// ThemeChange_AudioList, are not in the table, and a name it lacks goes on to Behaviour.
bool AudioPlayer::CallMethod(std::string_view name) {
    static const engine::MethodTable<AudioPlayer> table{
        {"PlayAudio_BGM", &AudioPlayer::PlayAudio_BGM},
        {"StopAudio_BGM", &AudioPlayer::StopAudio_BGM},
        {"PauseAudio_BGM", &AudioPlayer::PauseAudio_BGM},
        {"VolumeUP_BGM", &AudioPlayer::VolumeUP_BGM},
        {"VolumeDOWN_BGM", &AudioPlayer::VolumeDOWN_BGM},
        {"PlayAudio_WindRoad", &AudioPlayer::PlayAudio_WindRoad},
        {"StopAudio_WindRoad", &AudioPlayer::StopAudio_WindRoad},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
