// The desktop's keyboard and text input through SDL's own event queue and the X clipboard, under a
// virtual display: what a player's keys, paste and input method deliver reaches the text field.
#include "apps/herdhop/desktop/KeyInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "engine/core/Engine.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiInput.h"

namespace {

class KeyInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The clipboard belongs to a window on X11.
        window = SDL_CreateWindow("keys", 0, 0, 360, 640, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ui = &engine::ui::InstallUi(engine);
        engine::Object* o = engine.CreateObject("Nick_Input");
        auto* box = o->AddComponent<engine::ui::Sprite>();
        box->width = 400.0f;
        box->height = 90.0f;
        label = o->AddComponent<engine::ui::Label>();
        field = o->AddComponent<engine::ui::TextInput>();
        field->label = label->handleAs<engine::ui::Label>();
        field->characterLimit = 32;
        field->AddOnSubmit([this](const std::string& v) { submitted.push_back(v); });
    }
    void TearDown() override {
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Puts the event on SDL's queue and delivers everything queued, as the window's loop does.
    void Send(SDL_Event ev) {
        ev.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
        Pump();
    }
    void Pump() {
        SDL_Event ev;
        while (SDL_PollEvent(&ev) != 0) desktop::HandleTextEvent(ev, *ui);
    }
    void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.state = SDL_PRESSED;
        ev.key.keysym.sym = key;
        ev.key.keysym.mod = mod;
        Send(ev);
    }
    void Typed(const char* utf8) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        std::strncpy(ev.text.text, utf8, sizeof ev.text.text - 1);
        Send(ev);
    }
    void Composing(const char* utf8) {
        SDL_Event ev{};
        ev.type = SDL_TEXTEDITING;
        std::strncpy(ev.edit.text, utf8, sizeof ev.edit.text - 1);
        ev.edit.length = static_cast<Sint32>(std::strlen(utf8));
        Send(ev);
    }
    void Select() {
        ui->Tap(0.0f, 0.0f);
        engine.Frame(1.0 / 60.0);
        ASSERT_TRUE(field->isSelected());
    }
    void Frame() { engine.Frame(1.0 / 60.0); }

    SDL_Window* window = nullptr;
    engine::Engine engine;
    engine::ui::UiInput* ui = nullptr;
    engine::ui::Label* label = nullptr;
    engine::ui::TextInput* field = nullptr;
    std::vector<std::string> submitted;
};

const char* const kHaneul = "\xEA\xB9\x80\xED\x95\x98\xEB\x8A\x98";  // a Korean name, three syllables

TEST_F(KeyInput, TheInputMethodComposesKoreanAndCommitsIt) {
    Select();
    // The jamo of one syllable as an input method builds it: shown in the field, not yet its value.
    Composing("\xE3\x84\xB1");          // the first consonant
    Frame();
    EXPECT_EQ(field->value(), "");
    EXPECT_EQ(label->text(), std::string("\xE3\x84\xB1") + "|");
    Composing("\xEA\xB8\xB0");          // with its vowel
    Composing("\xEA\xB9\x80");          // and its last consonant
    Frame();
    EXPECT_EQ(label->text(), std::string("\xEA\xB9\x80") + "|");
    Typed("\xEA\xB9\x80");              // committed
    Composing("");
    Typed("\xED\x95\x98\xEB\x8A\x98");  // the next two, committed at once
    Frame();
    EXPECT_EQ(field->value(), kHaneul);
    EXPECT_EQ(label->text(), std::string(kHaneul) + "|");
    Key(SDLK_RETURN);
    Frame();
    EXPECT_EQ(submitted, std::vector<std::string>{kHaneul});
}

TEST_F(KeyInput, CtrlVAndShiftInsertPasteTheClipboardAtTheCursor) {
    ASSERT_EQ(SDL_SetClipboardText(kHaneul), 0) << SDL_GetError();
    char* back = SDL_GetClipboardText();
    ASSERT_NE(back, nullptr);
    const std::string seen = back;
    SDL_free(back);
    if (seen != kHaneul) GTEST_SKIP() << "this display's clipboard does not hand the text back";
    Select();
    Typed("ab");
    Key(SDLK_LEFT);
    Key(SDLK_v, KMOD_LCTRL);
    Frame();
    EXPECT_EQ(field->value(), std::string("a") + kHaneul + "b");
    Key(SDLK_END);
    Key(SDLK_INSERT, KMOD_LSHIFT);
    Frame();
    EXPECT_EQ(field->value(), std::string("a") + kHaneul + "b" + kHaneul);
    // A plain "v" with no modifier is the input method's business (it comes as text), not a paste.
    Key(SDLK_v);
    Frame();
    EXPECT_EQ(field->value(), std::string("a") + kHaneul + "b" + kHaneul);
}

TEST_F(KeyInput, TheCursorKeysEditAndEscapeIsTheBackKeyOnlyOutsideAField) {
    int backs = 0;
    ui->SetDeliveryObserver([&backs](const engine::ui::UiEvent& e) {
        if (e.type == engine::ui::UiEvent::Type::KeyDown && e.key == engine::ui::Key::Back) ++backs;
    });
    Select();
    Typed("abc");
    Key(SDLK_HOME);
    Key(SDLK_DELETE);
    Key(SDLK_END);
    Key(SDLK_BACKSPACE);
    Typed("Z");
    Frame();
    EXPECT_EQ(field->value(), "bZ");
    EXPECT_EQ(backs, 0) << "Backspace in a field edits it";

    ui->Tap(300.0f, 500.0f);  // away from the field
    Frame();
    EXPECT_FALSE(field->isSelected());
    Typed("x");               // text with no field selected goes nowhere
    Key(SDLK_ESCAPE);
    Frame();
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(field->value(), "bZ");
}

TEST_F(KeyInput, TextInputIsOnOnlyWhileAFieldIsSelected) {
    desktop::TextEntry entry;
    entry.Follow(*ui, window);
    EXPECT_FALSE(SDL_IsTextInputActive()) << "no field selected: the input method stays out of the game's keys";
    Select();
    entry.Follow(*ui, window);
    EXPECT_TRUE(SDL_IsTextInputActive());
    ui->Tap(300.0f, 500.0f);
    Frame();
    entry.Follow(*ui, window);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
