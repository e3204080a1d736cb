/*
 * Steps the engine one sixtieth of a second at a time and checks what tweens and sprite animations
 * have written to their sprite or transform. Alpha tweens come from one helper that hands them
 * over disabled, so a test starts them with a Play call, while scale tweens and sprite animations
 * are added enabled and run from the next frame. Finish callbacks of the alpha tweens add to one
 * counter, which starts at zero in each test because gtest builds a new fixture for it.
 */
#include "UiFixture.h"

namespace uitest {
namespace {

class TweenTest : public UiTest {
protected:
    // A sprite with a stopped alpha tween 0 -> 1 over `duration`.
    ui::TweenAlpha* Fade(float duration, float delay = 0.0f) {
        engine::Object* o = engine.CreateObject("flash");
        o->AddComponent<ui::Sprite>()->alpha(0.0f);
        auto* t = o->AddComponent<ui::TweenAlpha>();
        // A tween plays as soon as it is added, so it is switched off here; otherwise the first
        // Frame() would advance it before the test calls PlayForward().
        t->SetEnabled(false);
        t->from = 0.0f;
        t->to = 1.0f;
        t->duration = duration;
        t->delay = delay;
        // Tweens made in the same test share this counter.
        t->onFinished.push_back(ui::EventAction::Call([this] { ++finished; }));
        return t;
    }
    float AlphaOf(const ui::Tweener* t) { return t->GetComponent<ui::Sprite>()->alpha(); }

    int finished = 0;
};

TEST_F(TweenTest, AlphaTweenAdvancesEveryFrameAndFinishesOnce) {
    ui::TweenAlpha* t = Fade(0.5f);  // 30 frames at 60 fps
    t->ResetToBeginning();
    t->PlayForward();
    for (int frame = 1; frame <= 30; ++frame) {
        Frame();
        // The default easing is linear, so frame 15 gives 0.5. ASSERT stops at the first wrong
        // frame instead of repeating the failure for the rest.
        ASSERT_NEAR(AlphaOf(t), frame / 30.0f, 1e-5f) << "frame " << frame;
        ASSERT_EQ(finished, frame == 30 ? 1 : 0) << "frame " << frame;
    }
    EXPECT_FALSE(t->isPlaying());
    EXPECT_FLOAT_EQ(AlphaOf(t), 1.0f);
    // Frames after the end must not call onFinished again.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, DelayHoldsTheStartValue) {
    ui::TweenAlpha* t = Fade(0.5f, 0.1f);  // 6 frames of delay
    t->ResetToBeginning();
    t->PlayForward();
    for (int frame = 1; frame <= 6; ++frame) {
        Frame();
        ASSERT_EQ(AlphaOf(t), 0.0f) << "frame " << frame;
    }
    // The seventh frame is the first to move: 7/60 s less 0.1 s of delay leaves 1/60 s, and that
    // over 0.5 s is 1/30.
    Frame();
    EXPECT_NEAR(AlphaOf(t), 1.0f / 30.0f, 1e-4f);
    for (int i = 0; i < 29; ++i) Frame();
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(AlphaOf(t), 1.0f);
}

TEST_F(TweenTest, StartedDuringAFrameAdvancesFromTheNextFrame) {
    ui::TweenAlpha* t = Fade(0.5f);
    // This frame passes while the tween is still disabled and must not count: the next one gives
    // 1/30, not 2/30.
    Frame();
    t->PlayForward();
    EXPECT_EQ(AlphaOf(t), 0.0f);
    Frame();
    EXPECT_NEAR(AlphaOf(t), 1.0f / 30.0f, 1e-5f);
}

TEST_F(TweenTest, ReverseRunsBackToFrom) {
    ui::TweenAlpha* t = Fade(0.25f);  // 15 frames
    t->PlayForward();
    for (int i = 0; i < 15; ++i) Frame();
    ASSERT_EQ(finished, 1);
    t->PlayReverse();
    for (int i = 0; i < 5; ++i) Frame();
    // Five of the fifteen frames have run back from 1, which leaves 10/15.
    EXPECT_NEAR(AlphaOf(t), 10.0f / 15.0f, 1e-5f);
    EXPECT_EQ(t->direction(), -1);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(AlphaOf(t), 0.0f);
    // Arriving back at `from` counts as a finish too, so each direction reports once.
    EXPECT_EQ(finished, 2);
}

TEST_F(TweenTest, TimeScaleZeroStopsGameTimeTweensOnly) {
    ui::TweenAlpha* game = Fade(0.5f);
    ui::TweenAlpha* real = Fade(0.5f);
    real->ignoreTimeScale = true;
    game->PlayForward();
    real->PlayForward();
    Frame();
    // Both tweens have had one frame by now. The nine paused frames add nothing to `game` and
    // bring `real` to ten.
    engine.SetTimeScale(0.0);
    for (int i = 0; i < 9; ++i) Frame();
    EXPECT_NEAR(AlphaOf(game), 1.0f / 30.0f, 1e-5f) << "stands still while paused";
    EXPECT_NEAR(AlphaOf(real), 10.0f / 30.0f, 1e-5f) << "goes on in real time";
    engine.SetTimeScale(1.0);
    Frame();
    // The paused time is not caught up: one more frame adds one step.
    EXPECT_NEAR(AlphaOf(game), 2.0f / 30.0f, 1e-5f);
}

TEST_F(TweenTest, ScaleTweenFrameByFrameAndPingPong) {
    engine::Object* o = engine.CreateObject("box");
    auto* t = o->AddComponent<ui::TweenScale>();
    t->from = glm::vec3(1.0f);
    t->to = glm::vec3(2.0f, 3.0f, 1.0f);
    t->duration = 0.1f;  // 6 frames
    t->style = ui::TweenStyle::PingPong;
    t->ResetToBeginning();
    EXPECT_EQ(o->transform().localScale(), glm::vec3(1.0f));
    // The sixth frame reaches `to` and the seventh is already on the way back; the twelfth reaches
    // `from` and the thirteenth climbs again.
    const float expected[] = {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 1};  // sixths of the way
    for (float sixths : expected) {
        Frame();
        const float f = sixths / 6.0f;
        ASSERT_NEAR(o->transform().localScale().x, 1.0f + f, 1e-4f);
        // y covers twice the distance of x: halfway, x is 1.5 and y is 2.
        ASSERT_NEAR(o->transform().localScale().y, 1.0f + 2.0f * f, 1e-4f);
    }
    EXPECT_TRUE(t->isPlaying()) << "ping-pong never finishes";
}

TEST_F(TweenTest, EnabledTweenPlaysFromCreationAndEasingKeepsTheEnds) {
    engine::Object* o = engine.CreateObject("pop");
    auto* t = o->AddComponent<ui::TweenScale>();
    t->from = glm::vec3(0.0f);
    t->to = glm::vec3(1.0f);
    t->duration = 0.1f;
    t->method = ui::TweenMethod::EaseOut;
    Frame();
    const float first = o->transform().localScale().x;
    // A linear tween would stand at exactly 1/6 after the first of its six frames.
    EXPECT_GT(first, 1.0f / 6.0f) << "ease-out starts fast";
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.0f);
    EXPECT_FALSE(t->isPlaying());
}

TEST_F(TweenTest, ZeroDurationJumpsToTheEnd) {
    ui::TweenAlpha* t = Fade(0.0f);
    t->PlayForward();
    Frame();
    EXPECT_EQ(AlphaOf(t), 1.0f);
    EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, SpriteAnimationStepsFramesFromTheAtlas) {
    // The names are registered out of order and with one outside the prefix, so FrameNames() has
    // to both filter and sort them.
    engine.Service<ui::AtlasRegistry>().Register("Fire", {"image0002", "image0000", "image0001", "other"});
    engine::Object* o = engine.CreateObject("effect");
    auto* s = o->AddComponent<ui::Sprite>();
    s->atlas("Fire");
    s->spriteName("image0000");
    auto* anim = o->AddComponent<ui::SpriteAnimation>();
    anim->namePrefix = "image";
    anim->framesPerSecond = 20;  // a frame every 3 frames at 60 fps
    EXPECT_EQ(anim->FrameNames(), (std::vector<std::string>{"image0000", "image0001", "image0002"}));

    std::vector<std::string> shown;
    for (int i = 0; i < 9; ++i) {
        Frame();
        shown.push_back(s->spriteName());
    }
    // The first sprite is already showing, so the switch comes on the third frame (3/60 s = 1/20
    // s), then every third one; the ninth wraps around to the start.
    EXPECT_EQ(shown, (std::vector<std::string>{"image0000", "image0000", "image0001", "image0001", "image0001",
                                               "image0002", "image0002", "image0002", "image0000"}));

    anim->ResetToBeginning();
    anim->Pause();
    EXPECT_EQ(s->spriteName(), "image0000");
    for (int i = 0; i < 6; ++i) Frame();
    EXPECT_EQ(s->spriteName(), "image0000");
    EXPECT_FALSE(anim->isPlaying());

    engine.SetTimeScale(0.0);  // real time by default: plays on while paused
    anim->Play();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(s->spriteName(), "image0001");
}

TEST_F(TweenTest, OneShotSpriteAnimationStopsOnTheLastFrame) {
    engine::Object* o = engine.CreateObject("once");
    auto* s = o->AddComponent<ui::Sprite>();
    auto* anim = o->AddComponent<ui::SpriteAnimation>();
    anim->frames = {"a", "b"};
    anim->loop = false;
    anim->framesPerSecond = 60;
    // At 60 sprites a second each frame moves one on, so five frames run well past the two-entry
    // list.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(s->spriteName(), "b");
    EXPECT_FALSE(anim->isPlaying());
    anim->Play();  // again from the start
    // The restart shows the first sprite at once, without waiting for a frame.
    EXPECT_EQ(s->spriteName(), "a");
}

}  // namespace
}  // namespace uitest
