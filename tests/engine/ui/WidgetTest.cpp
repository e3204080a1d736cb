/*
 * Sets widget properties through their accessors and checks what reads back: clamped numbers,
 * multiplied alphas, localized text, button looks and cleaned input. Most effects are checked
 * straight after the call, but pointer input is followed by a Frame() before its result is read.
 * One test fills a template with many kinds of widget and checks that an instance carries the same
 * settings and that click actions stay with their own copy. The last test needs no widget and maps
 * window pixels to canvas coordinates.
 */
#include <cmath>
#include <limits>

#include "UiFixture.h"
#include "engine/platform/Localization.h"

namespace uitest {
namespace {

class WidgetTest : public UiTest {};

TEST_F(WidgetTest, FillAmountIsClampedToZeroOne) {
    auto* s = engine.CreateObject("gauge")->AddComponent<ui::Sprite>();
    s->type = ui::SpriteType::Filled;
    const struct {
        float in;
        float out;
    } cases[] = {{0.5f, 0.5f},   {0.0f, 0.0f},    {1.0f, 1.0f},
                 {-0.006f, 0.0f}, {1.02f, 1.0f},   {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {-INFINITY, 0.0f}, {INFINITY, 1.0f}};
    // NaN compares false with everything, so a clamp made of plain comparisons can let it through;
    // it has to come out as 0. Left as NaN it would also fail EXPECT_EQ, since NaN is not equal to
    // itself.
    for (const auto& c : cases) {
        s->fillAmount(c.in);
        EXPECT_EQ(s->fillAmount(), c.out) << "in " << c.in;
    }
    // Draining by a fixed step never goes below 0.
    s->fillAmount(0.01f);
    // 0.01 - 0.006 leaves 0.004, and the second step would reach -0.002, which the setter turns
    // into exactly 0.
    s->fillAmount(s->fillAmount() - 0.006f);
    s->fillAmount(s->fillAmount() - 0.006f);
    EXPECT_EQ(s->fillAmount(), 0.0f);
}

TEST_F(WidgetTest, FinalAlphaMultipliesParentWidgetsAndPanels) {
    engine::Object* root = engine.CreateObject("root");
    auto* panel = root->AddComponent<ui::Panel>();
    panel->alpha(0.5f);
    engine::Object* group = engine.CreateObject("group", root);
    auto* back = group->AddComponent<ui::Sprite>();
    back->alpha(0.5f);
    engine::Object* leaf = engine.CreateObject("leaf", group);
    auto* label = leaf->AddComponent<ui::Label>();
    label->color(ui::Color(1, 0, 0, 0.8f));

    // The sprite's 0.5 times the panel's 0.5 gives 0.25; the label's own 0.8 times that gives 0.2.
    EXPECT_FLOAT_EQ(back->finalAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(label->finalAlpha(), 0.2f);
    EXPECT_TRUE(label->isVisible());

    back->SetEnabled(false);  // a switched-off widget no longer dims its children
    // Only the label's 0.8 and the panel's 0.5 are left in the product.
    EXPECT_FLOAT_EQ(label->finalAlpha(), 0.4f);
    panel->alpha(0.0f);
    // Visibility follows the product: the label's own alpha is still 0.8 here.
    EXPECT_FALSE(label->isVisible());
    panel->alpha(7.0f);
    EXPECT_EQ(panel->alpha(), 1.0f);
    label->alpha(-1.0f);
    EXPECT_EQ(label->alpha(), 0.0f);
}

TEST_F(WidgetTest, ColorBytesRoundTrip) {
    const ui::Color c = ui::Color::FromBytes(255, 200, 0, 60);
    EXPECT_FLOAT_EQ(c.g, 200.0f / 255.0f);
    EXPECT_EQ(c.ByteR(), 255);
    // 200 is stored as the float 200/255, so the way back has to round; cutting off the fraction
    // could lose one.
    EXPECT_EQ(c.ByteG(), 200);
    EXPECT_EQ(c.ByteB(), 0);
    EXPECT_EQ(c.ByteA(), 60);
    // Values outside a byte are clamped, not wrapped: 300 becomes 255 rather than 44, and -5
    // becomes 0.
    EXPECT_EQ(ui::Color::FromBytes(300, -5, 128).ByteR(), 255);
    EXPECT_EQ(ui::Color::FromBytes(300, -5, 128).ByteG(), 0);
}

TEST_F(WidgetTest, LabelTermFollowsTheLanguage) {
    auto& loc = engine.AddService(std::make_unique<engine::Localization>(engine.log()));
    // The header row names the languages, and the first column holds the key a label gives as its
    // term.
    ASSERT_TRUE(loc.LoadTsv("Key\tEnglish\tKorean\nOK\tOK\t확인\nError_Connect_Network\tNo network\t연결 오류\n"));
    ASSERT_TRUE(loc.SetLanguage("English"));

    auto* shown = engine.CreateObject("Message_Text")->AddComponent<ui::Label>();
    shown->term("Error_Connect_Network");
    EXPECT_EQ(shown->text(), "No network");

    engine::Object* hiddenObj = engine.CreateObject("hidden");
    auto* hidden = hiddenObj->AddComponent<ui::Label>();
    hidden->term("OK");
    // Deactivated before the language changes, so this label misses the change and keeps its
    // English text until it is shown again.
    hiddenObj->SetActive(false);

    auto* plain = engine.CreateObject("plain")->AddComponent<ui::Label>();
    plain->term("OK");
    plain->text("Are you sure you want to exit?");  // direct text drops the term
    EXPECT_TRUE(plain->term().empty());

    ASSERT_TRUE(loc.SetLanguage("Korean"));
    EXPECT_EQ(shown->text(), "연결 오류");
    // With its term dropped, the label has nothing to look up again, so the language change leaves
    // the message alone.
    EXPECT_EQ(plain->text(), "Are you sure you want to exit?");
    EXPECT_EQ(hidden->text(), "OK") << "inactive labels refresh when they are shown";
    // Activation alone looks the term up again; no frame is needed before the text is read.
    hiddenObj->SetActive(true);
    EXPECT_EQ(hidden->text(), "확인");
}

TEST_F(WidgetTest, LabelTermWithoutLocalizationShowsTheKey) {
    auto* l = engine.CreateObject("l")->AddComponent<ui::Label>();
    l->term("Nick_Error_Length");
    // The key stays readable on screen in place of an empty label.
    EXPECT_EQ(l->text(), "Nick_Error_Length");
}

TEST_F(WidgetTest, ButtonLookFollowsItsState) {
    ui::Button* b = MakeButton("btn", 0, 0);
    auto* sprite = b->GetComponent<ui::Sprite>();
    // This depends on the order in MakeButton(), which names the sprite before it adds the button.
    EXPECT_EQ(b->normalSprite(), "button") << "taken from the sprite when the button became active";
    EXPECT_EQ(b->defaultColor(), ui::Color::White());

    b->normalSprite("button_red");
    EXPECT_EQ(sprite->spriteName(), "button_red");
    b->pressedColor = ui::Color(0.8f, 0.8f, 0.8f, 1.0f);
    b->pressedSprite = "button_red_in";

    // The button is 100 x 60 around its position, so a press at the canvas origin lands on it.
    input.Press(0, 0);
    Frame();
    EXPECT_TRUE(b->isPressed());
    EXPECT_EQ(sprite->spriteName(), "button_red_in");
    // pressedColor is optional, hence the dereference; it was set above.
    EXPECT_EQ(sprite->color(), *b->pressedColor);
    input.Release();
    Frame();
    EXPECT_EQ(sprite->spriteName(), "button_red");
    EXPECT_EQ(sprite->color(), ui::Color::White());

    const ui::Color grey = ui::Color::FromBytes(120, 120, 120);
    b->isEnabled(false);
    b->defaultColor(grey);
    // No disabledColor is set yet, so the disabled button falls back to its default color.
    EXPECT_EQ(sprite->color(), grey);
    b->disabledColor = ui::Color::Black();
    // disabledColor is a plain field, so assigning it repaints nothing until UpdateLook() runs.
    // defaultColor() and normalSprite() are setters that apply the look themselves.
    b->UpdateLook();
    EXPECT_EQ(sprite->color(), ui::Color::Black());
    b->isEnabled(true);
    EXPECT_EQ(sprite->color(), grey);
}

TEST_F(WidgetTest, ButtonTweenTargetTakesTheLook) {
    ui::Button* b = MakeButton("btn", 0, 0);
    engine::Object* art = engine.CreateObject("art", &b->object());
    auto* artSprite = art->AddComponent<ui::Sprite>();
    // The target is held as a handle, not a pointer, so the button can tell that the object is
    // gone after the Destroy() below.
    b->tweenTarget = art->handle();
    b->defaultColor(ui::Color(0, 1, 0, 1));
    b->normalSprite("button_green");
    EXPECT_EQ(artSprite->color(), ui::Color(0, 1, 0, 1));
    EXPECT_EQ(artSprite->spriteName(), "button_green");
    // While a target is set, the look goes to the target only and the button's own sprite keeps
    // its name.
    EXPECT_EQ(b->GetComponent<ui::Sprite>()->spriteName(), "button");

    engine.Destroy(art);
    Frame();
    b->normalSprite("button_red");  // the target is gone: the button's own sprite is left alone
    EXPECT_EQ(b->GetComponent<ui::Sprite>()->spriteName(), "button");
}

TEST_F(WidgetTest, SliderValueIsClampedSteppedAndReported) {
    engine::Object* o = engine.CreateObject("Sens_Slider");
    auto* bar = o->AddComponent<ui::Sprite>();
    bar->width = 400;
    bar->height = 40;
    auto* slider = o->AddComponent<ui::Slider>();
    engine::Object* thumb = engine.CreateObject("thumb", o);
    // This is a second Sprite on the slider's own object, next to `bar`, so the slider is given a
    // handle to this very component.
    auto* fg = o->AddComponent<ui::Sprite>();
    slider->thumb = thumb->handle();
    slider->foreground = fg->handleAs<ui::Sprite>();
    std::vector<float> changes;
    // The callback reads the value back from the slider, so the new value must be stored before
    // the change is reported.
    slider->onChange.push_back(ui::EventAction::Call([&] { changes.push_back(slider->value()); }));

    const struct {
        float in;
        float out;
    } cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        slider->value(c.in);
        EXPECT_EQ(slider->value(), c.out);
    }
    // The reported values are the clamped ones. NaN counts as a change only because the value
    // before it was 1.
    EXPECT_EQ(changes, (std::vector<float>{0.5f, 0.0f, 1.0f, 0.0f}));
    // The value is already 0 from the NaN case, so setting it again must stay silent.
    slider->value(0.0f);
    EXPECT_EQ(changes.size(), 4u) << "no change, no report";

    // Pressing at three quarters of the bar, then dragging to its right end and beyond.
    input.Press(100, 0);
    Frame();
    // The bar is 400 wide around x = 0 and runs from -200 to 200, so x = 100 is (100 + 200) / 400
    // = 0.75.
    EXPECT_FLOAT_EQ(slider->value(), 0.75f);
    // The thumb goes the other way, from value to position: -200 + 0.75 * 400 = 100.
    EXPECT_FLOAT_EQ(thumb->transform().localPosition().x, 100.0f);
    EXPECT_FLOAT_EQ(fg->fillAmount(), 0.75f);
    input.Drag(500, 0);
    input.Release();
    Frame();
    EXPECT_EQ(slider->value(), 1.0f);

    slider->numberOfSteps = 5;
    slider->value(0.3f);
    // Five steps include both ends, so they lie 0.25 apart: 0.3 * 4 = 1.2 rounds to step 1, which
    // is 0.25.
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
}

TEST_F(WidgetTest, TextInputLimitCountsSixteenBitUnitsAndNeverSplitsACharacter) {
    auto* in = engine.CreateObject("in")->AddComponent<ui::TextInput>();
    in->characterLimit = 4;
    // The limit counts UTF-16 units, not bytes or characters. "ab" plus an emoji is 2 + 2 = 4 and
    // fits; "abc" plus an emoji would be 5, so the emoji is dropped whole instead of being cut in
    // half.
    const struct {
        const char* what;
        std::string text;
        std::string kept;
    } cases[] = {
        {"ascii", "abcdef", "abcd"},
        {"hangul (one unit each)", "가나다라마", "가나다라"},
        {"emoji (two units) at the limit", "ab\xF0\x9F\x98\x80z", "ab\xF0\x9F\x98\x80"},
        {"emoji past the limit", "abc\xF0\x9F\x98\x80", "abc"},
        {"short", "ab", "ab"},
    };
    for (const auto& c : cases) {
        in->value(c.text);
        EXPECT_EQ(in->value(), c.kept) << c.what;
    }
    // The emoji takes four bytes in UTF-8 but a surrogate pair, two units, in UTF-16.
    EXPECT_EQ(ui::Utf16Length("ab\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(ui::Utf16Length("가나"), 2u);
}

TEST_F(WidgetTest, TextInputCleansInvalidBytesAndControlCharacters) {
    auto* in = engine.CreateObject("in")->AddComponent<ui::TextInput>();
    // The literal is split after the hex escapes because a following b, c or d would be read as
    // another hex digit.
    in->value("a\xFF" "b\nc\x01" "d\xC0\xAF");  // a stray byte, a newline, a control, an overlong '/'
    // Each invalid byte turns into its own replacement character (EF BF BD), so the two-byte
    // overlong form gives two. The newline and the control character are removed without a trace.
    EXPECT_EQ(in->value(), "a\xEF\xBF\xBD" "bcd\xEF\xBF\xBD\xEF\xBF\xBD");
    in->multiLine = true;
    in->value("line1\nline2\r");
    // Multi-line input keeps the newline but still drops the carriage return.
    EXPECT_EQ(in->value(), "line1\nline2");
}

TEST_F(WidgetTest, TextInputSubmitByOperationName) {
    auto* target = engine.CreateObject("LobbyManager")->AddComponent<Target>();
    auto* in = engine.CreateObject("in")->AddComponent<ui::TextInput>();
    in->AddOnSubmit(*target, "Confirm");
    // Target has no such operation, so its CallMethod() returns false; Submit() must log that with
    // the input's object name and carry on.
    in->AddOnSubmit(*target, "Nope");
    in->Submit();
    EXPECT_EQ(target->confirms, 1);
    EXPECT_TRUE(engine.log().Contains("TextInput 'in': no operation named 'Nope'"));
}

TEST_F(WidgetTest, InstantiateCopiesEveryWidgetsSettings) {
    engine::Object* tpl = engine.CreateTemplate("Lan_Button");
    auto* sprite = tpl->AddComponent<ui::Sprite>();
    sprite->spriteName("button_language");
    sprite->fillAmount(0.25f);
    tpl->AddComponent<ui::Button>()->normalSprite("button_language");
    tpl->AddComponent<ui::Panel>()->alpha(0.5f);
    tpl->AddComponent<ui::TouchArea>()->size = {300, 80, 0};
    tpl->AddComponent<ui::Slider>()->numberOfSteps = 3;
    tpl->AddComponent<ui::TextInput>()->characterLimit = 16;
    tpl->AddComponent<ui::ScrollView>()->movement = ui::Movement::Vertical;
    tpl->AddComponent<ui::Grid>()->cellWidth = 42;
    auto* fade = tpl->AddComponent<ui::TweenAlpha>();
    fade->from = 0.2f;
    fade->to = 0.9f;
    tpl->AddComponent<ui::SpriteAnimation>()->frames = {"a", "b"};
    tpl->AddComponent<ui::DragScrollView>();
    tpl->AddComponent<ui::CenterOnChild>()->springStrength = 3;
    // The label sits on a child object, so the copy has to include the template's children as well
    // as its components.
    engine.CreateObject("caption", tpl)->AddComponent<ui::Label>()->term("L_English");

    engine::Object* parent = engine.CreateObject("Language_List");
    engine::Object* copy = engine.Instantiate(*tpl, parent);
    EXPECT_EQ(copy->GetComponent<ui::Sprite>()->spriteName(), "button_language");
    EXPECT_EQ(copy->GetComponent<ui::Sprite>()->fillAmount(), 0.25f);
    EXPECT_EQ(copy->GetComponent<ui::Button>()->normalSprite(), "button_language");
    EXPECT_EQ(copy->GetComponent<ui::Panel>()->alpha(), 0.5f);
    EXPECT_EQ(copy->GetComponent<ui::TouchArea>()->size, glm::vec3(300, 80, 0));
    EXPECT_EQ(copy->GetComponent<ui::Slider>()->numberOfSteps, 3);
    EXPECT_EQ(copy->GetComponent<ui::TextInput>()->characterLimit, 16);
    EXPECT_EQ(copy->GetComponent<ui::ScrollView>()->movement, ui::Movement::Vertical);
    EXPECT_EQ(copy->GetComponent<ui::Grid>()->cellWidth, 42.0f);
    EXPECT_EQ(copy->GetComponent<ui::TweenAlpha>()->to, 0.9f);
    EXPECT_EQ(copy->GetComponent<ui::SpriteAnimation>()->frames.size(), 2u);
    EXPECT_NE(copy->GetComponent<ui::DragScrollView>(), nullptr);
    EXPECT_EQ(copy->GetComponent<ui::CenterOnChild>()->springStrength, 3.0f);
    // Looked up under the copy's own transform, which shows that the child was cloned along with
    // its parent.
    EXPECT_EQ(copy->transform().Find("caption")->object().GetComponent<ui::Label>()->term(), "L_English");

    // Each copy gets its own click action, as a list of languages does.
    std::vector<std::string> picked;
    for (const char* lang : {"English", "Korean"}) {
        engine::Object* b = engine.Instantiate(*tpl, parent);
        b->SetName(lang);
        // `lang` is copied into the lambda because the loop variable changes, while `picked` is
        // taken by reference and outlives the click below.
        b->GetComponent<ui::Button>()->SetOnClick([&picked, lang] { picked.push_back(lang); });
    }
    // The click goes by object name, which is why each copy was renamed; without SetName() they
    // could not be told apart.
    input.Click("Korean");
    Frame();
    EXPECT_EQ(picked, (std::vector<std::string>{"Korean"}));
}

TEST_F(WidgetTest, WindowPixelsMapToTheFittedCanvas) {
    // The canvas is 720 x 1280 with its origin in the middle and y up, while pixels count from the
    // top left with y down. It is scaled to fit and centered: a 1000-wide window leaves (1000 -
    // 720) / 2 = 140 pixels on each side, so pixel x = 140 is canvas x = -360. In the half-size
    // window, pixel 360 is 720 canvas units from the left, so x = 360.
    const struct {
        glm::vec2 window;
        glm::vec2 pixel;
        glm::vec2 canvas;
    } cases[] = {
        {{720, 1280}, {360, 640}, {0, 0}},
        {{720, 1280}, {0, 0}, {-360, 640}},
        {{360, 640}, {360, 640}, {360, -640}},    // half size
        {{1000, 1280}, {140, 1280}, {-360, -640}},  // bars left and right
        {{720, 1480}, {720, 100}, {360, 640}},    // bars top and bottom
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::WindowToCanvas(c.pixel, c.window), c.canvas);
    }
}

}  // namespace
}  // namespace uitest
