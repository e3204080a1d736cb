/*
 * Taps the title overlay and checks that the click passes the overlay object itself to whichever
 * component in the scene answers as the lobby, or only leaves a log line when there is none.
 */
#include "game/shell/Lobby_Title_Controller.h"

#include <gtest/gtest.h>

#include "engine/ui/Sprite.h"
#include "game/shell/ShellHooks.h"
#include "tests/game/shell/ShellFixture.h"

namespace {

class TitleOffRecorder : public engine::Cloneable<TitleOffRecorder, engine::Behaviour>,
                         public game::LobbyShellHooks {
public:
    // Borrowed pointers, kept to compare identity; a single entry shows that one tap makes one
    // call.
    std::vector<engine::Object*> titles;
    int backs = 0;
    void On_Click_Android_Back() override { ++backs; }
    void Title_Off(engine::Object& title) override { titles.push_back(&title); }
};

class LobbyTitleTest : public shelltest::ShellTest {
protected:
    // The sprite gives the overlay its size, so that taps at screen points land on it.
    engine::Object* Overlay() {
        engine::Object* o = engine.CreateObject("Lobby_Title");
        auto* s = o->AddComponent<engine::ui::Sprite>();
        s->width = 720;
        s->height = 1280;
        o->AddComponent<game::Lobby_Title_Controller>();
        return o;
    }
};

TEST_F(LobbyTitleTest, ClickHandsTheOverlayToTheLobby) {
    auto* lobby = engine.CreateObject("LobbyManager")->AddComponent<TitleOffRecorder>();
    engine::Object* overlay = Overlay();
    Frame();
    ui.Tap(10.0f, -200.0f);
    Frame();
    ASSERT_EQ(lobby->titles.size(), 1u);
    EXPECT_EQ(lobby->titles[0], overlay);
    EXPECT_EQ(lobby->backs, 0);
}

TEST_F(LobbyTitleTest, ClickWithNoLobbyIsLoggedAndIgnored) {
    Overlay();
    Frame();
    // No recorder exists here, so the controller has to cope with finding no lobby.
    ui.Tap(0.0f, 0.0f);
    Frame();
    EXPECT_TRUE(engine.log().Contains("Lobby title clicked with no lobby up"));
}

}  // namespace
