/*
 * Checks the player that owns three audio sources, for music, effects and wind, against a backend
 * that records what was played. Preferences decide whether music and effects are heard, and a
 * setting that was never written does not count the same at creation as it does later. Volume
 * fades are sequences that take their first step inside the call and then move 0.05 a frame, so
 * the tests advance frames and compare volumes step by step. The last part tests the sound index,
 * a tab-separated text that fills a clip library with silent clips of given lengths.
 */
#include "game/shell/AudioPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "tests/game/shell/ShellFixture.h"

namespace {

using game::AudioPlayer;
using ES = AudioPlayer::EffectSound;
using K = engine::AudioEventKind;

class AudioPlayerTest : public shelltest::ShellTest {
protected:
    // The first call creates the player, which builds its clip lists then. Preferences and clips
    // that should affect creation must be set before it.
    AudioPlayer& Player() { return AudioPlayer::Instance(); }
    engine::NullAudioBackend& Rec() { return *audio.nullBackend(); }
    // The music volume after each of `frames` frames.
    std::vector<float> MusicVolumes(AudioPlayer& p, int frames) {
        // Entry 0 is the volume after one frame, not the volume at the time of the call.
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            Frame();
            out.push_back(p.audio_BGM->volume());
        }
        return out;
    }
};

TEST_F(AudioPlayerTest, InstanceMakesThreeSourcesAndClipListsNamedByTheEnumerations) {
    AudioPlayer& p = Player();
    EXPECT_EQ(p.object().name(), "AudioManager");
    EXPECT_EQ(p.object().scene(), &engine.PersistentScene());
    // The checks below go through these handles, so the test stops here if one of them is empty.
    ASSERT_TRUE(p.audio_BGM && p.audio_Effect && p.audio_WindRoad);
    ASSERT_EQ(p.audioList_BGM.size(), 4u);
    ASSERT_EQ(p.audioList_EffectSound.size(), 22u);
    EXPECT_EQ(p.audioList_BGM[0]->name, "Theme_1");
    EXPECT_EQ(p.audioList_BGM[3]->name, "Theme_4");
    // A clip's place in the list is its enumeration value, so inserting a name in the middle would
    // shift the sounds after it.
    EXPECT_EQ(p.audioList_EffectSound[0]->name, "Jump");
    EXPECT_EQ(p.audioList_EffectSound[7]->name, "crash");
    EXPECT_EQ(p.audioList_EffectSound[16]->name, "WindRoad");
    EXPECT_EQ(p.audioList_EffectSound[21]->name, "QuestClear");
    EXPECT_EQ(p.audio_WindRoad->clip()->name, "WindRoad");
    EXPECT_TRUE(p.audio_BGM->loop());
    EXPECT_TRUE(p.audio_WindRoad->loop());
    EXPECT_EQ(AudioPlayer::ClipName(ES::Tyranno_4T_eat), "Tyranno_4T_eat");
    EXPECT_EQ(AudioPlayer::ClipName(AudioPlayer::BGM::Theme_2), "Theme_2");
}

TEST_F(AudioPlayerTest, LibraryClipsAreUsedWhenPresent) {
    // Registered before the player exists, because the lists take their clips from the library at
    // creation. A name the library lacks still gets an entry, along with a log line.
    audio.clips().Register(engine::AudioClip::Silent("GetCoin", 0.3));
    AudioPlayer& p = Player();
    EXPECT_DOUBLE_EQ(p.audioList_EffectSound[18]->length, 0.3);
    EXPECT_FALSE(engine.log().Contains("'GetCoin' is missing"));
    EXPECT_TRUE(engine.log().Contains("'Jump' is missing"));
}

TEST_F(AudioPlayerTest, EffectSoundsFollowTheEffectOption) {
    struct Case {
        const char* setting;  // nullptr: never set
        int value;
        std::size_t plays;
    };
    // A setting that was never written counts as on, just like a stored 1.
    const Case cases[] = {{nullptr, 0, 1}, {"Opt_SOUND", 1, 1}, {"Opt_SOUND", 0, 0}};
    AudioPlayer& p = Player();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting == nullptr ? -1 : c.value);
        prefs.DeleteAll();
        if (c.setting != nullptr) prefs.SetInt(c.setting, c.value);
        // The same player and backend serve all cases, so earlier plays are dropped before
        // counting.
        Rec().Clear();
        p.PlayAudio_EffectSound(ES::GetCoin);
        // Played twice in a row to show that the second does not replace or swallow the first.
        p.PlayAudio_EffectSound(ES::GetCoin);
        EXPECT_EQ(Rec().Count(K::OneShot, "GetCoin"), 2 * c.plays);
    }
}

// The effect option does not gate the wind, although the wind clip is in the effects list.
TEST_F(AudioPlayerTest, WindPlaysWithEffectsOff) {
    prefs.SetInt("Opt_SOUND", 0);
    AudioPlayer& p = Player();
    p.PlayAudio_WindRoad();
    EXPECT_TRUE(p.audio_WindRoad->isPlaying());
    EXPECT_EQ(Rec().Count(K::Play, "WindRoad"), 1u);
}

TEST_F(AudioPlayerTest, MusicOptionGatesPlayAndPauseButNotStop) {
    prefs.SetInt("Opt_BGM", 1);
    AudioPlayer& p = Player();
    p.audio_BGM->SetClip(p.audioList_BGM[0]);
    p.PlayAudio_BGM();
    EXPECT_TRUE(p.audio_BGM->isPlaying());

    prefs.SetInt("Opt_BGM", 0);
    // With the option off, pausing is ignored and the music plays on; stopping works either way.
    p.PauseAudio_BGM();
    EXPECT_TRUE(p.audio_BGM->isPlaying());
    p.StopAudio_BGM();
    EXPECT_FALSE(p.audio_BGM->isPlaying());
    p.PlayAudio_BGM();
    EXPECT_FALSE(p.audio_BGM->isPlaying());

    prefs.SetInt("Opt_BGM", 1);
    p.PlayAudio_BGM();
    p.PauseAudio_BGM();
    EXPECT_TRUE(p.audio_BGM->isPaused());
    // Play also takes a paused source back to playing.
    p.PlayAudio_BGM();
    EXPECT_TRUE(p.audio_BGM->isPlaying());
}

TEST_F(AudioPlayerTest, VolumeDownHalvesAndUpRestores) {
    AudioPlayer& p = Player();
    p.VolumeDOWN_BGM();
    // Read with no frame in between: the volume jumps and does not fade.
    EXPECT_FLOAT_EQ(p.audio_BGM->volume(), 0.5f);
    p.VolumeUP_BGM();
    EXPECT_FLOAT_EQ(p.audio_BGM->volume(), 1.0f);
}

TEST_F(AudioPlayerTest, ThemeChangeWhilePlayingEndsWithTheNewTrackAtFullVolume) {
    prefs.SetInt("Opt_BGM", 1);
    AudioPlayer& p = Player();
    p.ThemeChange_AudioList(1);
    // Longer than the 20 steps of a fade in, so the first theme is at full volume before the
    // change under test.
    Frame(25);
    ASSERT_TRUE(p.audio_BGM->isPlaying());
    ASSERT_FLOAT_EQ(p.audio_BGM->volume(), 1.0f);

    p.ThemeChange_AudioList(3);
    // Theme numbers start at 1 and the list at 0, so theme 3 is entry 2.
    EXPECT_EQ(p.audio_BGM->clip()->name, "Theme_3");
    EXPECT_TRUE(p.audio_BGM->isPlaying());
    EXPECT_TRUE(p.IsSequenceRunning("BGM_Fade_Out"));
    // The fade in writes last in every frame: 0.05 at once, then 0.05 more a frame.
    EXPECT_NEAR(p.audio_BGM->volume(), 0.05f, 1e-6f);
    // The call itself made step one, so entry i holds step i + 2: v[0] is 0.10, v[17] is 0.95 and
    // v[18] reaches 1.0.
    const auto v = MusicVolumes(p, 19);
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], 0.05f * static_cast<float>(i + 2), 1e-5f);
    EXPECT_FLOAT_EQ(v[18], 1.0f);
    // Both fades end on that same frame.
    EXPECT_FALSE(p.IsSequenceRunning("BGM_Fade_Out"));
    EXPECT_FALSE(p.IsSequenceRunning("BGM_Fade_In"));
    // A few frames more, in case a leftover fade out lowers the volume or stops the new track
    // after all.
    Frame(3);
    EXPECT_FLOAT_EQ(p.audio_BGM->volume(), 1.0f);
    EXPECT_TRUE(p.audio_BGM->isPlaying());
}

TEST_F(AudioPlayerTest, FirstThemeOnAFirstStartStartsTheMusic) {
    AudioPlayer& p = Player();
    p.ThemeChange_AudioList(2);
    EXPECT_TRUE(p.audio_BGM->isPlaying());
    // Nothing was playing, so there is no old track to fade.
    EXPECT_FALSE(p.IsSequenceRunning("BGM_Fade_Out"));
    EXPECT_EQ(Rec().Count(K::Play, "Theme_2"), 1u);
}

TEST_F(AudioPlayerTest, ThemeChangeWithMusicOffNeitherStartsNorFadesButSetsTheVolume) {
    prefs.SetInt("Opt_BGM", 0);
    AudioPlayer& p = Player();
    p.ThemeChange_AudioList(4);
    EXPECT_FALSE(p.audio_BGM->isPlaying());
    // The track is still chosen while music is off, so a later play would have the right clip.
    EXPECT_EQ(p.audio_BGM->clip()->name, "Theme_4");
    EXPECT_EQ(Rec().Count(K::Play, "Theme_4"), 0u);
    Frame(20);
    EXPECT_FLOAT_EQ(p.audio_BGM->volume(), 1.0f);
    EXPECT_FALSE(p.audio_BGM->isPlaying());
}

TEST_F(AudioPlayerTest, ThemeOutOfRangeIsLoggedAndChangesNothing) {
    AudioPlayer& p = Player();
    // Valid themes are 1 to 4; these are the values just outside both ends, and a negative one.
    for (int theme : {0, 5, -1}) {
        p.ThemeChange_AudioList(theme);
        EXPECT_FALSE(p.audio_BGM->clip());
    }
    EXPECT_TRUE(engine.log().Contains("no music for theme 5"));
}

// A music source already playing when the player is created: it is silenced unless the music
// option was written as on.
TEST_F(AudioPlayerTest, CreationSilencesMusicUnlessTheOptionWasSetOn) {
    // One state of the music option, with set false meaning that it was never written, and whether
    // music already playing survives the player's creation.
    struct Case {
        bool set;
        int value;
        bool playingAfter;
    };
    for (const Case c : {Case{false, 0, false}, Case{true, 0, false}, Case{true, 1, true}}) {
        SCOPED_TRACE(c.set ? c.value : -1);
        // Each case needs a player that has not been created yet, so it builds an engine of its
        // own.
        engine::Engine e;
        auto& pr = e.AddService(std::make_unique<engine::Prefs>(e.log()));
        // Written before the player starts, since it reads the option at that point.
        if (c.set) pr.SetInt("Opt_BGM", c.value);
        auto& sys = engine::InstallAudio(e);
        auto* music = e.CreateObject("Music")->AddComponent<engine::AudioSource>();
        music->SetClip(sys.clips().Register(engine::AudioClip::Silent("Theme_1", 30.0)));
        music->Play();
        ASSERT_TRUE(music->isPlaying());
        engine::Object* root = e.CreateObject("AudioManager");
        // Kept inactive while audio_BGM is assigned, so that when the object is switched on the
        // player finds this source already in place.
        root->SetActive(false);
        auto* player = root->AddComponent<AudioPlayer>();
        player->audio_BGM = music->handleAs<engine::AudioSource>();
        root->SetActive(true);
        // The two sources that were not handed over are made by the player itself.
        EXPECT_TRUE(player->audio_Effect && player->audio_WindRoad);
        EXPECT_EQ(music->isPlaying(), c.playingAfter);
    }
}

TEST_F(AudioPlayerTest, WindFadesInOverTwentyFramesAndOutToAStop) {
    AudioPlayer& p = Player();
    p.PlayAudio_WindRoad();
    EXPECT_NEAR(p.audio_WindRoad->volume(), 0.05f, 1e-6f);
    // Step one came with the call, so 18 frames bring the volume to about 0.95 and the nineteenth
    // to 1.0.
    Frame(18);
    EXPECT_LT(p.audio_WindRoad->volume(), 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(p.audio_WindRoad->volume(), 1.0f);

    // Passing false fades out. The first step, to 0.95, is immediate, and the source stops on the
    // frame that reaches 0.
    p.PlayAudio_WindRoad_Corou(false);
    EXPECT_NEAR(p.audio_WindRoad->volume(), 0.95f, 1e-6f);
    Frame(18);
    EXPECT_TRUE(p.audio_WindRoad->isPlaying());
    Frame();
    EXPECT_FLOAT_EQ(p.audio_WindRoad->volume(), 0.0f);
    EXPECT_FALSE(p.audio_WindRoad->isPlaying());
}

TEST_F(AudioPlayerTest, NewWindPushDuringAFadeOutKeepsTheWindPlaying) {
    AudioPlayer& p = Player();
    p.PlayAudio_WindRoad();
    Frame(20);
    p.StopAudio_WindRoad();
    Frame(5);
    p.PlayAudio_WindRoad();
    // Longer than a whole fade, so a fade out that was still running would have silenced and
    // stopped the wind by now.
    Frame(30);
    EXPECT_TRUE(p.audio_WindRoad->isPlaying());
    EXPECT_FLOAT_EQ(p.audio_WindRoad->volume(), 1.0f);
}

}  // namespace

#include "game/shell/SoundIndex.h"

namespace {

TEST(SoundIndex, RegistersSilentClipsOfTheListedLengthsAndSkipsBadLines) {
    engine::Engine e;
    engine::Log& log = e.log();
    engine::ClipLibrary clips(log);
    // The text mixes both line endings and leaves the last line without one. The header, the
    // comment and the blank line are skipped. Four entries are refused: a length that is no
    // number, a negative one, an empty name and a length that is far too large.
    const std::size_t n = game::RegisterSoundIndex(clips,
                                                   "name\tseconds\tloop\r\n"
                                                   "Jump\t0.17\t0\r\n"
                                                   "# a comment\n"
                                                   "\n"
                                                   "Theme_1\t32.5\t1\n"
                                                   "Broken\tlong\t0\n"
                                                   "Negative\t-1\t0\n"
                                                   "\t1\t0\n"
                                                   "Huge\t1e9\t0",
                                                   log);
    // Jump and Theme_1 are the two that remain.
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(clips.Has("Jump"));
    EXPECT_DOUBLE_EQ(clips.Find("Jump")->length, 0.17);
    EXPECT_DOUBLE_EQ(clips.Find("Theme_1")->length, 32.5);
    EXPECT_FALSE(clips.Has("Broken"));
    EXPECT_FALSE(clips.Has("Negative"));
    EXPECT_FALSE(clips.Has("Huge"));
    // The number is the line's place in the whole text, with the header, comment and blank line
    // counted: Broken is the sixth.
    EXPECT_TRUE(log.Contains("Sounds/index.tsv:6: not a sound line"));
}

}  // namespace
