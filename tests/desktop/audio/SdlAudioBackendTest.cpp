/*
 * Opens the SDL audio backend and checks its state from outside. AudioSource calls travel through
 * the installed AudioSystem to the backend, whose voice count shows what arrived. A second test
 * covers a driver that cannot be opened.
 */
#include "engine/audio/sdl/SdlAudioBackend.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace engine::audio {
namespace {

// SDL's "dummy" driver pulls samples on a thread like a real device but needs no sound card,
// so this runs on any machine.
class SdlBackend : public ::testing::Test {
protected:
    // The variable has to be set before Open, since SDL reads it when choosing a driver. The last
    // argument overwrites an existing value, including one left by another test.
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SdlBackend, OpensAndTakesEventsFromSources) {
    auto backend = std::make_unique<SdlAudioBackend>();
    std::string error;
    ASSERT_TRUE(backend->Open({}, &error)) << error;
    EXPECT_TRUE(backend->isOpen());
    EXPECT_EQ(backend->driverName(), "dummy");
    EXPECT_GT(backend->sampleRate(), 0);
    EXPECT_GE(backend->channels(), 1);
    // Ownership moves into InstallAudio below, so this plain pointer is kept to go on reading the
    // backend's state.
    SdlAudioBackend* raw = backend.get();

    Engine engine;
    AudioSystem& audio = InstallAudio(engine, std::move(backend));
    // 22050 frames at rate 22050 make one second, long enough for the one-shot to be still playing
    // when the voices are counted.
    auto clip = audio.clips().Register(AudioClip::FromFloat("Theme_1", 22050, 1, std::vector<float>(22050, 0.1f)));
    Object* o = engine.CreateObject("AudioManager");
    auto* music = o->AddComponent<AudioSource>();
    // With this off, the explicit Play is what starts the main voice, and the expected count of 2
    // is that voice plus the one-shot.
    music->SetPlayOnAwake(false);
    music->SetLoop(true);
    music->SetClip(clip);
    music->Play();
    music->PlayOneShot(clip, 0.5f);
    EXPECT_EQ(raw->voiceCount(), 2u);
    music->Stop();
    EXPECT_EQ(raw->voiceCount(), 0u);
    raw->Close();
    EXPECT_FALSE(raw->isOpen());
    music->Play();  // a closed backend drops events
    EXPECT_EQ(raw->voiceCount(), 0u);
}

TEST_F(SdlBackend, ReportsADriverThatCannotOpen) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlAudioBackend backend;
    std::string error;
    // The driver name set above replaces the one from SetUp. Open reports the failure through its
    // return value and the error text, and the backend stays closed.
    EXPECT_FALSE(backend.Open({}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(backend.isOpen());
}

}  // namespace
}  // namespace engine::audio
