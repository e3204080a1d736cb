/*
 * Plays AudioSource components inside an Engine and checks two views of the same playback: the
 * state each source reports and the events that reach the backend. Most tests use a fixture that
 * installs the audio system with its recording NullAudioBackend and registers three clips that
 * have a length but no samples. Time moves only through RunFrames, at 1/60 s a frame, so positions
 * and end frames can be given exactly. The last two tests build their own Engine, one to swap the
 * backend and one to go without an audio system.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace engine {
namespace {

using K = AudioEventKind;

class AudioTest : public ::testing::Test {
protected:
    // InstallAudio without a backend argument sets up the recording one, so nullBackend() can be
    // dereferenced here. Tests that need another backend do not use this fixture.
    AudioTest() : audio(InstallAudio(e)), rec(*audio.nullBackend()) {
        audio.clips().Register(AudioClip::Silent("music", 2.0));
        audio.clips().Register(AudioClip::Silent("jump", 0.5));
        audio.clips().Register(AudioClip::Silent("coin", 0.25));
    }

    // Makes a new object with a source on it. Without a clip name the source has no main clip,
    // which is enough for one-shots and for settings.
    AudioSource* Source(const char* objectName, const char* clipName = nullptr) {
        auto* s = e.CreateObject(objectName)->AddComponent<AudioSource>();
        if (clipName != nullptr) {
            EXPECT_TRUE(s->SetClip(clipName));
        }
        return s;
    }
    std::shared_ptr<const AudioClip> Clip(const char* n) { return audio.clips().Find(n); }
    // The whole event order. Comparing it in full also catches events that should not have been
    // sent.
    std::vector<K> Kinds() const {
        std::vector<K> out;
        for (const auto& ev : rec.events()) out.push_back(ev.kind);
        return out;
    }

    // The order matters: members are initialised as declared, audio is obtained from e, and rec
    // from audio.
    Engine e;
    AudioSystem& audio;
    NullAudioBackend& rec;
};

TEST_F(AudioTest, PlayPauseUnPauseStopAreRecordedWithClipAndVolume) {
    AudioSource* s = Source("BGM", "music");
    s->SetVolume(0.5f);
    s->Play();
    e.RunFrames(3);
    s->Pause();
    e.RunFrames(5);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    EXPECT_NEAR(s->time(), 3.0 / 60.0, 1e-9);  // held while paused
    s->UnPause();
    e.RunFrames(1);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 4.0 / 60.0, 1e-9);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0);

    ASSERT_EQ(Kinds(), (std::vector<K>{K::Play, K::Pause, K::UnPause, K::Stop}));
    // Play comes before any frame, Pause after 3, UnPause after 5 more and Stop after 1 more. The
    // engine's frame count runs on during the pause while the source's position does not.
    const std::vector<std::uint64_t> frames{0, 3, 8, 9};
    for (std::size_t i = 0; i < rec.events().size(); ++i) {
        const AudioEvent& ev = rec.events()[i];
        EXPECT_EQ(ev.sourceName, "BGM");
        EXPECT_EQ(ev.clipName, "music");
        EXPECT_FLOAT_EQ(ev.volume, 0.5f);
        EXPECT_EQ(ev.frame, frames[i]);
    }
    EXPECT_NE(rec.events()[0].voiceId, 0u);
    EXPECT_EQ(rec.events()[0].clip, Clip("music"));
    // Stopping or pausing a silent source tells the backend nothing.
    s->Stop();
    s->Pause();
    EXPECT_EQ(rec.events().size(), 4u);
}

TEST_F(AudioTest, PlayResumesAPausedClipAndRestartsAPlayingOne) {
    AudioSource* s = Source("BGM", "music");
    s->Play();
    // Six frames are 0.1 s, the position that must survive the pause.
    e.RunFrames(6);
    s->Pause();
    s->Play();  // resume
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1, 1e-9);
    EXPECT_NEAR(rec.events().back().time, 0.1, 1e-9);
    s->Play();  // restart
    EXPECT_EQ(s->time(), 0.0);
    // Resuming through Play is recorded as another Play, not as an UnPause, and its event carries
    // the position to go on from. That makes three with the first start and the restart.
    EXPECT_EQ(rec.Count(K::Play, "music"), 3u);
}

TEST_F(AudioTest, OneShotsOverlapAndEndOnTheirOwn) {
    AudioSource* fx = Source("Effect");
    fx->SetVolume(0.8f);
    fx->PlayOneShot(Clip("jump"), 0.5f);
    fx->PlayOneShot(Clip("coin"));
    fx->PlayOneShot(Clip("jump"), 4.0f);  // scale clamped
    EXPECT_FALSE(fx->isPlaying());         // only the main clip counts
    EXPECT_EQ(fx->oneShotCount(), 3u);

    const auto shots = rec.EventsOf(K::OneShot);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].clipName, "jump");
    EXPECT_FLOAT_EQ(shots[0].volume, 0.8f);
    EXPECT_FLOAT_EQ(shots[0].volumeScale, 0.5f);
    // gain() is volume times scale: 0.8 * 0.5.
    EXPECT_FLOAT_EQ(shots[0].gain(), 0.4f);
    EXPECT_FALSE(shots[0].loop);
    EXPECT_EQ(shots[1].clipName, "coin");
    EXPECT_FLOAT_EQ(shots[1].volumeScale, 1.0f);
    EXPECT_FLOAT_EQ(shots[2].volumeScale, 1.0f);
    // Both are "jump", so only the voice id tells the two overlapping shots apart.
    EXPECT_NE(shots[0].voiceId, shots[2].voiceId);

    // The coin lasts 0.25 s, or 15 frames, so at 14 all three must still sound.
    e.RunFrames(14);
    EXPECT_EQ(fx->oneShotCount(), 3u);
    e.RunFrames(1);  // 0.25 s
    EXPECT_EQ(fx->oneShotCount(), 2u);
    ASSERT_EQ(rec.EventsOf(K::End).size(), 1u);
    EXPECT_EQ(rec.EventsOf(K::End)[0].voiceId, shots[1].voiceId);
    e.RunFrames(15);  // 0.5 s
    EXPECT_EQ(fx->oneShotCount(), 0u);
    EXPECT_EQ(rec.Count(K::End, "jump"), 2u);
    EXPECT_EQ(audio.soundingSourceCount(), 0u);
}

TEST_F(AudioTest, StopAndPauseReachTheOneShotsToo) {
    AudioSource* fx = Source("Effect");
    fx->PlayOneShot(Clip("jump"));
    fx->Pause();
    // Twice the length of the clip, so a one-shot that kept running would have ended.
    e.RunFrames(60);
    EXPECT_EQ(fx->oneShotCount(), 1u);  // held
    fx->UnPause();
    // The pause came before the first frame, so the full 0.5 s, 30 frames, is still to play.
    e.RunFrames(30);
    EXPECT_EQ(fx->oneShotCount(), 0u);
    fx->PlayOneShot(Clip("jump"));
    fx->Stop();
    EXPECT_EQ(fx->oneShotCount(), 0u);
    // One-shots alone are enough for Pause, UnPause and Stop to be recorded. A stopped shot gives
    // Stop and no End.
    EXPECT_EQ(Kinds(), (std::vector<K>{K::OneShot, K::Pause, K::UnPause, K::End, K::OneShot, K::Stop}));
}

// For a clip that ends, framesToEnd is length / pitch * 60: 1.0 s at pitch 2 takes 30 frames, and
// 0.5 s at pitch 0.5 takes 60.
struct EndCase {
    double length;
    float pitch;
    bool loop;
    int framesToEnd;  // -1: still playing after many frames
};

// Joins the audio fixture with a parameter, so each EndCase runs with an Engine of its own.
class ClipEnd : public AudioTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ClipEnd, NonLoopingClipStopsWhenItsLengthIsReached) {
    const EndCase c = GetParam();
    audio.clips().Register(AudioClip::Silent("clip", c.length));
    AudioSource* s = Source("Src", "clip");
    s->SetPitch(c.pitch);
    s->SetLoop(c.loop);
    s->Play();
    if (c.framesToEnd < 0) {
        // Ten seconds, many times round either clip; the position must stay within 0 and the
        // length throughout.
        e.RunFrames(600);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_GE(s->time(), 0.0);
        EXPECT_LT(s->time(), c.length);
        EXPECT_TRUE(rec.EventsOf(K::End).empty());
        return;
    }
    // Stopping one frame short and then taking that frame pins the end to one exact frame, neither
    // early nor late.
    e.RunFrames(c.framesToEnd - 1);
    EXPECT_TRUE(s->isPlaying());
    e.RunFrames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0);
    const auto ends = rec.EventsOf(K::End);
    ASSERT_EQ(ends.size(), 1u);
    // Play was sent at frame 0, so the frame of the End equals the number of frames run.
    EXPECT_EQ(ends[0].frame, static_cast<std::uint64_t>(c.framesToEnd));
    EXPECT_EQ(ends[0].voiceId, rec.EventsOf(K::Play)[0].voiceId);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ClipEnd,
                         ::testing::Values(EndCase{0.5, 1.0f, false, 30}, EndCase{1.0, 1.0f, false, 60},
                                           EndCase{1.0, 2.0f, false, 30}, EndCase{0.5, 0.5f, false, 60},
                                           EndCase{0.5, 1.0f, true, -1}, EndCase{0.7, 1.3f, true, -1}));

TEST_F(AudioTest, LoopWrapsThePosition) {
    AudioSource* s = Source("Wind", "jump");
    s->SetLoop(true);
    s->Play();
    e.RunFrames(36);  // 0.6 s into a 0.5 s clip
    EXPECT_NEAR(s->time(), 0.1, 1e-6);
    s->SetLoop(false);  // then it ends at the next end of the clip
    // From 0.1 s there is 0.4 s left, or 24 frames: still playing after 23, over after one more.
    e.RunFrames(23);
    EXPECT_TRUE(s->isPlaying());
    e.RunFrames(1);
    EXPECT_FALSE(s->isPlaying());
    // The wrap itself sends nothing; only the change of the loop flag and the end are events.
    EXPECT_EQ(Kinds(), (std::vector<K>{K::Play, K::LoopChange, K::End}));
}

TEST_F(AudioTest, VolumeIsClamped) {
    struct Case {
        float in, out;
    };
    // NaN is false in every comparison, so a clamp built on comparisons needs care to turn it into
    // 0.
    const Case cases[] = {{-0.5f, 0.0f}, {1.7f, 1.0f}, {0.3f, 0.3f}, {0.0f, 0.0f}, {1.0f, 1.0f},
                          {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    AudioSource* s = Source("Src");
    for (const Case& c : cases) {
        s->SetVolume(c.in);
        EXPECT_FLOAT_EQ(s->volume(), c.out) << c.in;
    }
}

TEST_F(AudioTest, VolumeChangesReachTheBackendOnlyWhileSounding) {
    AudioSource* s = Source("BGM", "music");
    s->SetVolume(0.2f);  // silent: carried by the next Play
    s->Play();
    EXPECT_FLOAT_EQ(rec.events().back().volume, 0.2f);
    s->SetVolume(0.2f);  // unchanged: nothing to tell
    s->SetVolume(0.5f);
    s->SetVolume(3.0f);
    // Neither the change before Play nor the repeated value is an event. The call with 3.0 is
    // recorded as 1.0, the clamped value.
    ASSERT_EQ(Kinds(), (std::vector<K>{K::Play, K::VolumeChange, K::VolumeChange}));
    EXPECT_FLOAT_EQ(rec.events()[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(rec.events()[2].volume, 1.0f);
    EXPECT_EQ(rec.events()[2].clipName, "music");

    // A fade in steps of 0.05 lands on exactly 1.
    float v = 0.0f;
    // The volume is 1 at this point, so without this reset the loop below would not run at all.
    s->SetVolume(v);
    while (s->volume() < 1.0f) s->SetVolume(v += 0.05f);
    // Repeated adding of 0.05f need not hit 1 exactly, but the clamp cuts any overshoot to 1, so
    // an exact comparison holds.
    EXPECT_EQ(s->volume(), 1.0f);
}

TEST_F(AudioTest, PlaybackRunsInRealTimeWhateverTheTimeScale) {
    AudioSource* s = Source("Src", "jump");
    // With game time standing still the 0.5 s clip must still end after 30 frames.
    e.SetTimeScale(0.0);
    s->Play();
    e.RunFrames(30);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(rec.Count(K::End, "jump"), 1u);

    e.SetTimeScale(4.0);
    s->Play();
    // Scaled by 4, the clip would be over within 8 frames; after 29 it must still play.
    e.RunFrames(29);
    EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, MutedSourcesKeepTimeSilently) {
    AudioSource* s = Source("Src", "jump");
    s->Play();
    s->SetMute(true);
    EXPECT_EQ(rec.events().back().kind, K::MuteChange);
    // Muting brings the gain to 0 and leaves the position running, so the clip still ends after
    // its 30 frames.
    EXPECT_FLOAT_EQ(rec.events().back().gain(), 0.0f);
    e.RunFrames(30);
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    // The flag travels with the Play event, so a voice started while muted is known to be silent
    // from the start.
    EXPECT_TRUE(rec.events().back().mute);
}

TEST_F(AudioTest, DeactivatingTheObjectStopsTheSource) {
    AudioSource* s = Source("BGM", "music");
    // Off, so that waking the object later does not start the clip by itself.
    s->SetPlayOnAwake(false);
    s->Play();
    s->object().SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(Kinds(), (std::vector<K>{K::Play, K::Stop}));

    s->Play();
    s->PlayOneShot(Clip("coin"));
    // Still only the first Play and its Stop: neither refused call left an event.
    EXPECT_EQ(rec.events().size(), 2u);  // refused
    EXPECT_TRUE(e.log().Contains("AudioSource on 'BGM': cannot play while disabled or inactive"));

    s->object().SetActive(true);
    EXPECT_FALSE(s->isPlaying());  // playOnAwake is off
    // The flag takes effect when the object wakes, hence the switch off and on again.
    s->SetPlayOnAwake(true);
    s->object().SetActive(false);
    s->object().SetActive(true);
    EXPECT_TRUE(s->isPlaying());

    // Disabling the component alone stops it as well, with the object still active.
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(rec.events().back().kind, K::Stop);
}

TEST_F(AudioTest, DestroyingTheObjectStopsTheSource) {
    AudioSource* s = Source("Effect", "music");
    s->Play();
    s->PlayOneShot(Clip("jump"));
    e.Destroy(&s->object());
    // Destruction waits for the end of a frame. Two frames are far too few for either clip to end
    // by itself, so the single Stop comes from the destruction and covers the main clip and the
    // one-shot together. The source is not used after this.
    e.RunFrames(2);
    EXPECT_EQ(Kinds(), (std::vector<K>{K::Play, K::OneShot, K::Stop}));
    EXPECT_EQ(audio.soundingSourceCount(), 0u);
}

TEST_F(AudioTest, SceneSourcesWithPlayOnAwakeStartWhenTheSceneGoesLive) {
    // Nothing here calls Play: the recorded start comes from playOnAwake, which a new source has
    // switched on.
    e.RegisterScene("scPlay", [this](Scene& scene) {
        auto* s = scene.CreateObject("BGM")->AddComponent<AudioSource>();
        s->SetClip(audio.clips().Find("music"));
        s->SetLoop(true);
    });
    e.LoadScene("scPlay");
    // LoadScene only asks for the scene; it goes live during the next frame.
    e.RunFrames(1);
    ASSERT_EQ(rec.EventsOf(K::Play).size(), 1u);
    EXPECT_EQ(rec.EventsOf(K::Play)[0].sourceName, "BGM");
    EXPECT_TRUE(rec.EventsOf(K::Play)[0].loop);
}

TEST_F(AudioTest, ChangingTheClipStopsTheSource) {
    AudioSource* s = Source("BGM", "music");
    s->Play();
    e.RunFrames(10);
    EXPECT_TRUE(s->SetClip("jump"));
    EXPECT_FALSE(s->isPlaying());
    s->Play();
    // The 10 frames played of the old clip do not carry over to the new one.
    EXPECT_EQ(s->time(), 0.0);
    ASSERT_EQ(Kinds(), (std::vector<K>{K::Play, K::Stop, K::Play}));
    // The Stop still names the old clip, because the source stops before the clip is exchanged.
    EXPECT_EQ(rec.events()[1].clipName, "music");
    EXPECT_EQ(rec.events()[2].clipName, "jump");
}

TEST_F(AudioTest, UnknownClipIsLoggedAndChangesNothing) {
    AudioSource* s = Source("BGM", "music");
    EXPECT_EQ(audio.clips().Find("Theme_9"), nullptr);
    EXPECT_TRUE(e.log().Contains("Audio clip not found: 'Theme_9'"));
    // A failed lookup by name returns false and leaves the present clip in place.
    EXPECT_FALSE(s->SetClip("nope"));
    EXPECT_EQ(s->clip(), Clip("music"));
    EXPECT_TRUE(e.log().Contains("Audio clip not found: 'nope'"));

    AudioSource* empty = Source("Empty");
    empty->Play();
    empty->PlayOneShot(nullptr);
    // Covers both sources: nothing in this test may reach the backend.
    EXPECT_TRUE(rec.events().empty());
    EXPECT_TRUE(e.log().Contains("AudioSource on 'Empty': no clip to play"));
}

TEST_F(AudioTest, ClonesCopySettingsButStartSilent) {
    AudioSource* s = Source("Src", "jump");
    s->SetVolume(0.3f);
    s->SetPitch(1.5f);
    s->SetLoop(true);
    s->SetMute(true);
    s->SetPlayOnAwake(false);
    s->Play();
    // Cloned while the original plays. With playOnAwake off, waking cannot start the copy, so a
    // playing copy would mean that playback state had been copied along with the settings.
    Object* copy = e.Instantiate(s->object());
    auto* c = copy->GetComponent<AudioSource>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->clip(), Clip("jump"));
    EXPECT_FLOAT_EQ(c->volume(), 0.3f);
    EXPECT_FLOAT_EQ(c->pitch(), 1.5f);
    EXPECT_TRUE(c->loop());
    EXPECT_TRUE(c->mute());
    EXPECT_FALSE(c->playOnAwake());
    EXPECT_FALSE(c->isPlaying());
    EXPECT_EQ(rec.EventsOf(K::Play).size(), 1u);
}

TEST(AudioInstall, IsIdempotentAndTakesABackend) {
    // Counts through pointers, because InstallAudio takes ownership of the backend and the test
    // keeps no access to it.
    struct Counting : AudioBackend {
        int* submitted;
        int* frames;
        Counting(int* s, int* f) : submitted(s), frames(f) {}
        void Submit(const AudioEvent&) override { ++*submitted; }
        void EndFrame() override { ++*frames; }
    };
    // Declared before the Engine, so the counters outlive the backend that writes to them.
    int submitted = 0, frames = 0;
    Engine e;
    AudioSystem& a = InstallAudio(e);
    EXPECT_NE(a.nullBackend(), nullptr);
    AudioSystem& b = InstallAudio(e, std::make_unique<Counting>(&submitted, &frames));
    // The second call gives back the same system with its backend exchanged; nullBackend() is then
    // null, since the new backend is not the recording one.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.nullBackend(), nullptr);
    a.clips().Register(AudioClip::Silent("jump", 0.5));
    auto* s = e.CreateObject("Src")->AddComponent<AudioSource>();
    s->SetClip(a.clips().Find("jump"));
    s->Play();
    e.RunFrames(30);
    EXPECT_EQ(submitted, 2);  // Play, End
    // EndFrame comes once every frame, also in frames without an event.
    EXPECT_EQ(frames, 30);
}

TEST(AudioWithoutSystem, SourcesKeepTheirStateAndTellNobody) {
    Engine e;
    auto* s = e.CreateObject("Src")->AddComponent<AudioSource>();
    // Setting a clip by name needs the library of an audio system, while a clip handed over as a
    // pointer, as below, does not.
    EXPECT_FALSE(s->SetClip("jump"));
    EXPECT_TRUE(e.log().Contains("no audio system"));
    s->SetClip(std::make_shared<const AudioClip>(AudioClip::Silent("jump", 0.5)));
    s->Play();
    // Twice the length of the clip, yet without a system its position never moves and it cannot
    // end.
    e.RunFrames(60);
    EXPECT_TRUE(s->isPlaying());  // nothing advances it
}

}  // namespace
}  // namespace engine
