/*
 * Drives the mixer without a sound device: events built by Ev go into Apply, and the samples that
 * Mix writes are compared with values worked out by hand. The device rate is 1000, so one output
 * frame is one millisecond and matches one clip frame unless a test changes rate or pitch. Output
 * is interleaved stereo, which puts frame n at index 2 * n. Voices keep their position between Mix
 * calls, so the order of Apply and Mix is part of each test.
 */
#include "engine/audio/sdl/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine::audio {
namespace {

// With every sample equal, an output value shows the applied gain directly, whatever the playback
// position. The sample count is frames times channels because the channels are interleaved.
std::shared_ptr<const AudioClip> Constant(float value, std::size_t frames, int rate = 1000, int channels = 1) {
    return std::make_shared<AudioClip>(
        AudioClip::FromFloat("c", rate, channels, std::vector<float>(frames * static_cast<std::size_t>(channels), value)));
}

// The voice id stays 0 for events that address a source as a whole, such as Pause, Stop or
// VolumeChange. OneShot, Play and End name a voice of their own.
AudioEvent Ev(AudioEventKind kind, std::uint64_t source, std::uint64_t voice = 0,
              std::shared_ptr<const AudioClip> clip = nullptr) {
    AudioEvent e;
    e.kind = kind;
    e.sourceId = source;
    e.voiceId = voice;
    e.clip = std::move(clip);
    return e;
}

class Mixer : public ::testing::Test {
protected:
    // A master gain of 1 keeps it out of the expected values.
    Mixer() : mixer(1000, 2) { mixer.masterGain = 1.0f; }
    std::vector<float> Mix(std::size_t frames) {
        std::vector<float> out(frames * 2, 99.0f);  // the mixer overwrites, never adds to, the buffer
        mixer.Mix(out.data(), frames);
        return out;
    }
    AudioMixer mixer;
};

TEST_F(Mixer, AOneShotPlaysOnEveryChannelThenEnds) {
    auto e = Ev(AudioEventKind::OneShot, 1, 10, Constant(0.5f, 30));
    e.volume = 0.8f;
    e.volumeScale = 0.5f;
    mixer.Apply(e);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    const auto out = Mix(40);
    // Clip value, volume and volume scale multiply: 0.5 * 0.8 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(out[0], 0.2f);
    EXPECT_FLOAT_EQ(out[1], 0.2f);
    EXPECT_FLOAT_EQ(out[2 * 29], 0.2f);
    EXPECT_FLOAT_EQ(out[2 * 30], 0.0f);  // past the clip's end
    // The Mix call that ran past the clip's end also removed the voice.
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST_F(Mixer, ClipsAreResampledToTheDeviceRate) {
    mixer.Apply(Ev(AudioEventKind::OneShot, 1, 1, Constant(0.5f, 10, 500)));  // 20 ms at half the rate
    const auto out = Mix(30);
    // Ten clip frames become twenty output frames, so frame 19 is the last with sound. It falls at
    // clip position 9.5, where blending with silence beyond the last sample would give 0.25
    // instead of 0.5.
    EXPECT_FLOAT_EQ(out[2 * 19], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 20], 0.0f);
}

TEST_F(Mixer, PauseHoldsThePositionAndUnPauseResumes) {
    auto play = Ev(AudioEventKind::Play, 1, 5, Constant(0.25f, 20));
    mixer.Apply(play);
    Mix(10);
    mixer.Apply(Ev(AudioEventKind::Pause, 1));
    // A paused voice is no longer audible but is still held, so voiceCount stays at 1 below.
    EXPECT_EQ(mixer.audibleCount(), 0u);
    const auto paused = Mix(50);
    EXPECT_FLOAT_EQ(paused[0], 0.0f);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    mixer.Apply(Ev(AudioEventKind::UnPause, 1));
    const auto resumed = Mix(15);
    EXPECT_FLOAT_EQ(resumed[2 * 9], 0.25f);   // the ten frames that were left
    EXPECT_FLOAT_EQ(resumed[2 * 10], 0.0f);
}

TEST_F(Mixer, StopDropsOnlyThatSourcesVoices) {
    mixer.Apply(Ev(AudioEventKind::Play, 1, 1, Constant(0.1f, 100)));
    mixer.Apply(Ev(AudioEventKind::OneShot, 1, 2, Constant(0.1f, 100)));
    mixer.Apply(Ev(AudioEventKind::OneShot, 2, 3, Constant(0.1f, 100)));
    // Stop takes both the main voice and the one-shot of source 1; the 0.1 left in the mix comes
    // from source 2.
    mixer.Apply(Ev(AudioEventKind::Stop, 1));
    EXPECT_EQ(mixer.voiceCount(), 1u);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.1f);
}

TEST_F(Mixer, PlayReplacesTheMainVoiceAndKeepsOneShots) {
    mixer.Apply(Ev(AudioEventKind::Play, 1, 1, Constant(0.1f, 100)));
    mixer.Apply(Ev(AudioEventKind::OneShot, 1, 2, Constant(0.2f, 100)));
    mixer.Apply(Ev(AudioEventKind::Play, 1, 3, Constant(0.4f, 100)));
    EXPECT_EQ(mixer.voiceCount(), 2u);
    // The one-shot's 0.2 plus the new main voice's 0.4; the replaced 0.1 is gone.
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.6f);
    // A clip without samples plays silently: it replaces the main voice and adds none.
    auto silent = std::make_shared<AudioClip>(AudioClip::Silent("s", 1.0));
    mixer.Apply(Ev(AudioEventKind::Play, 1, 4, silent));
    EXPECT_EQ(mixer.voiceCount(), 1u);
}

TEST_F(Mixer, PlayStartsAtTheGivenTime) {
    auto clip = std::make_shared<AudioClip>(AudioClip::FromFloat("ramp", 1000, 1, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}));
    auto e = Ev(AudioEventKind::Play, 1, 1, clip);
    // 0.003 s at 1000 frames per second is frame 3, so output starts at 0.3 and the clip ends
    // after two frames.
    e.time = 0.003;
    mixer.Apply(e);
    const auto out = Mix(3);
    EXPECT_FLOAT_EQ(out[0], 0.3f);
    EXPECT_FLOAT_EQ(out[2], 0.4f);
    EXPECT_FLOAT_EQ(out[4], 0.0f);
}

TEST_F(Mixer, VolumeChangesRampOverOneMix) {
    mixer.Apply(Ev(AudioEventKind::Play, 1, 1, Constant(1.0f, 1000)));
    auto v = Ev(AudioEventKind::VolumeChange, 1);
    v.volume = 0.0f;
    mixer.Apply(v);
    const auto out = Mix(100);
    // The ramp starts from the volume the voice was played with, though nothing was mixed before
    // the change. Over 100 frames it falls to 1 - 50/100 = 0.5 at frame 50, and the next Mix
    // begins at the target.
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[2 * 50], 0.5f, 0.02f);
    EXPECT_NEAR(out[2 * 99], 0.0f, 0.02f);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.0f);
}

TEST_F(Mixer, MuteSilencesButKeepsAdvancing) {
    auto clip = std::make_shared<AudioClip>(AudioClip::FromFloat("ramp", 1000, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
    auto play = Ev(AudioEventKind::Play, 1, 1, clip);
    play.mute = true;
    mixer.Apply(play);
    // These two muted frames use up 0.1 and 0.2. The next Mix passes 0.3 at zero gain, which
    // leaves 0.4 for the one after it.
    EXPECT_FLOAT_EQ(Mix(2)[0], 0.0f);
    auto unmute = Ev(AudioEventKind::MuteChange, 1);
    unmute.mute = false;
    mixer.Apply(unmute);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.0f);  // the ramp up starts from silence
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.4f);  // where the clip would have been anyway
}

TEST_F(Mixer, LoopingVoicesWrapUntilLoopIsTurnedOff) {
    auto play = Ev(AudioEventKind::Play, 1, 1, Constant(0.3f, 10));
    play.loop = true;
    mixer.Apply(play);
    // 35 frames through a 10-frame clip wrap three times and stop at position 5. Once looping is
    // off, five frames remain: 0 to 4 sound and 5 is silent.
    const auto out = Mix(35);
    EXPECT_FLOAT_EQ(out[2 * 34], 0.3f);
    auto noLoop = Ev(AudioEventKind::LoopChange, 1);
    noLoop.loop = false;
    mixer.Apply(noLoop);
    const auto tail = Mix(10);
    EXPECT_FLOAT_EQ(tail[2 * 4], 0.3f);
    EXPECT_FLOAT_EQ(tail[2 * 5], 0.0f);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST_F(Mixer, PitchSpeedsPlaybackAndEndDropsAVoice) {
    mixer.Apply(Ev(AudioEventKind::Play, 1, 1, Constant(0.3f, 20)));
    auto p = Ev(AudioEventKind::PitchChange, 1);
    p.pitch = 2.0f;
    mixer.Apply(p);
    // At double pitch the 20 clip frames last 10 output frames, so this call also finishes the
    // voice. The count of 0 at the end therefore depends only on the End event.
    const auto out = Mix(12);
    EXPECT_FLOAT_EQ(out[2 * 9], 0.3f);
    EXPECT_FLOAT_EQ(out[2 * 10], 0.0f);
    mixer.Apply(Ev(AudioEventKind::OneShot, 2, 7, Constant(0.3f, 100)));
    mixer.Apply(Ev(AudioEventKind::End, 2, 7));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST_F(Mixer, StereoClipsKeepTheirChannelsAndTheSumIsClamped) {
    auto clip = std::make_shared<AudioClip>(AudioClip::FromFloat("st", 1000, 2, {0.25f, -0.5f, 0.25f, -0.5f}));
    mixer.Apply(Ev(AudioEventKind::OneShot, 1, 1, clip));
    auto out = Mix(1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], -0.5f);
    // Four voices of 0.5 join the second stereo frame. The left channel adds up to 0.25 + 4 * 0.5
    // = 2.25 and is held at 1.
    for (std::uint64_t v = 2; v < 6; ++v) mixer.Apply(Ev(AudioEventKind::OneShot, 1, v, Constant(0.5f, 10)));
    out = Mix(1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
}

}  // namespace
}  // namespace engine::audio
