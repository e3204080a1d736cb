/*
 * Checks the popup manager by showing each kind of message and pressing its buttons, both directly
 * and through simulated input. Message_On picks the text, the button layout and the name of a
 * method kept in Target_Method; the confirm button later calls that method by name. This is why
 * the tests check the name after showing and the effect, a quit or a closed panel, after pressing.
 */
#include "game/shell/MsgManager.h"

#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "tests/game/shell/ShellFixture.h"

namespace {

using game::MsgManager;
using game::Msg_Type;

class MsgManagerTest : public shelltest::ShellTest {
protected:
    // Instance builds the manager on the engine of the base fixture, which is constructed before
    // this member is bound.
    MsgManagerTest() : msg(MsgManager::Instance()) {}

    glm::vec3 ConfirmPosition() const { return msg.Confirm_Btn->transform().localPosition(); }
    bool CancelShown() const { return msg.Cancel_Btn->object().activeSelf(); }

    MsgManager& msg;
};

TEST_F(MsgManagerTest, InstanceBuildsAHiddenPanelAndIndicatorOnASurvivingObject) {
    EXPECT_EQ(msg.object().name(), "MsgManager");
    EXPECT_EQ(&MsgManager::Instance(), &msg);
    EXPECT_EQ(msg.object().scene(), &engine.PersistentScene());
    // Asserted, not just expected, because the other tests use these handles without checking
    // them.
    ASSERT_TRUE(msg.Message_Panel && msg.Message_Text && msg.Confirm_Btn && msg.Cancel_Btn);
    ASSERT_TRUE(msg.Loading_Back && msg.Loading_Icon && msg.Confirm_Label && msg.Cancel_Label);
    EXPECT_FALSE(msg.isShowing());
    EXPECT_FALSE(msg.isLoadingShown());
    EXPECT_TRUE(msg.Target_Method.empty());
}

struct KindCase {
    Msg_Type kind;
    const char* term;     // empty: the text is set directly
    const char* text;     // what the label shows (English)
    const char* target;
};

TEST_F(MsgManagerTest, EveryKindShowsItsTextLayoutAndTarget) {
    const KindCase cases[] = {
        {Msg_Type::Quit, "", "Are you sure you want to exit?", "Game_Quit"},
        {Msg_Type::Force_Quit_By_Network, "Error_Connect_Network", "No network.", "Game_Quit"},
        {Msg_Type::Force_Quit_By_Client, "Error_Need_Client_Patch", "Please update.", "Game_Quit"},
        {Msg_Type::Force_Quit_Cracking, "Error_Data_Not_Match", "Data mismatch.", "Game_Quit"},
        {Msg_Type::Nick_Error_Min, "Nick_Error_Length", "Bad length.", "OnClick_Cancel_Btn"},
        {Msg_Type::Nick_Error_Max, "Nick_Error_Length", "Bad length.", "OnClick_Cancel_Btn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Closes the panel left by the previous case, so that isShowing below can only be true
        // through this Message_On.
        msg.OnClick_Cancel_Btn();
        // The text passed in must not appear, since these kinds bring their own.
        msg.Message_On("ignored", c.kind);
        EXPECT_TRUE(msg.isShowing());
        EXPECT_EQ(msg.lastKind(), static_cast<int>(c.kind));
        EXPECT_EQ(msg.Message_Text->term(), c.term);
        EXPECT_EQ(msg.Message_Text->text(), c.text);
        EXPECT_EQ(msg.Target_Method, c.target);
        EXPECT_EQ(msg.Confirm_Label->text(), "OK");
        const bool two = c.kind == Msg_Type::Quit;
        EXPECT_EQ(CancelShown(), two);
        EXPECT_EQ(msg.buttonCount(), two ? 2 : 1);
        // With two buttons the confirm button moves 125 to the left to make room for cancel; alone
        // it sits in the middle. The height stays at -75.
        EXPECT_EQ(ConfirmPosition(), glm::vec3(two ? -125.0f : 0.0f, -75.0f, 0.0f));
        EXPECT_EQ(msg.Confirm_Btn->normalSprite(), two ? "button_red" : "button_green");
        if (two) {
            EXPECT_EQ(msg.Cancel_Label->text(), "Cancel");
        }
    }
}

TEST_F(MsgManagerTest, WarningAndUnknownKindsKeepTextAndTargetButShowOneButton) {
    // Shown first to leave a text and target behind. The warning that follows changes only the
    // layout, so its single button would still quit the game.
    msg.Message_On("", Msg_Type::Quit);
    msg.Message_On("a warning", Msg_Type::Warning);
    EXPECT_EQ(msg.Message_Text->text(), "Are you sure you want to exit?");
    EXPECT_EQ(msg.Target_Method, "Game_Quit");
    EXPECT_EQ(msg.buttonCount(), 1);
    EXPECT_EQ(ConfirmPosition(), glm::vec3(0.0f, -75.0f, 0.0f));

    msg.Message_On("", Msg_Type::Nick_Error_Max);
    // 5 is not handled as a kind, so the previous term and target stay and only the one-button
    // layout is applied.
    msg.Message_On("", static_cast<Msg_Type>(5));
    EXPECT_EQ(msg.Message_Text->term(), "Nick_Error_Length");
    EXPECT_EQ(msg.Target_Method, "OnClick_Cancel_Btn");
    EXPECT_EQ(msg.buttonCount(), 1);
}

TEST_F(MsgManagerTest, TermTextFollowsTheLanguage) {
    msg.Message_On("", Msg_Type::Force_Quit_By_Network);
    // The language changes while the popup is up and Message_On is not called again, so the label
    // itself must look the term up anew.
    ASSERT_TRUE(l10n.SetLanguage("Korean"));
    EXPECT_EQ(msg.Message_Text->text(), "네트워크 없음");
}

TEST_F(MsgManagerTest, ExitQuestionCancelOnlyCloses) {
    msg.Message_On("", Msg_Type::Quit);
    Frame();
    ui.Click("Cancel_Btn");
    Frame();
    EXPECT_FALSE(msg.isShowing());
    EXPECT_FALSE(app.QuitRequested());
}

TEST_F(MsgManagerTest, ConfirmOfTheExitQuestionAndEveryForcedQuitQuits) {
    for (Msg_Type kind : {Msg_Type::Quit, Msg_Type::Force_Quit_By_Network, Msg_Type::Force_Quit_By_Client,
                          Msg_Type::Force_Quit_Cracking}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // A count is compared instead of QuitRequested, so that each kind has to quit by itself
        // and cannot pass on an earlier one's request.
        const int before = app.QuitCount();
        msg.Message_On("", kind);
        Frame();
        ui.Click("Confirm_Btn");
        Frame();
        EXPECT_EQ(app.QuitCount(), before + 1);
    }
}

TEST_F(MsgManagerTest, NicknameErrorConfirmOnlyCloses) {
    msg.Message_On("", Msg_Type::Nick_Error_Min);
    Frame();
    ui.Click("Confirm_Btn");
    Frame();
    // The target of this kind is OnClick_Cancel_Btn, so confirm does the same as cancel.
    EXPECT_FALSE(msg.isShowing());
    EXPECT_FALSE(app.QuitRequested());
}

TEST_F(MsgManagerTest, ForcedQuitOverAnOpenExitQuestionTurnsToOneButtonThatQuits) {
    msg.Message_On("", Msg_Type::Quit);
    // Shown without closing the first message, so the two-button layout and the old text must be
    // replaced in place.
    msg.Message_On("", Msg_Type::Force_Quit_Cracking);
    EXPECT_EQ(msg.buttonCount(), 1);
    EXPECT_EQ(msg.Confirm_Btn->normalSprite(), "button_green");
    EXPECT_EQ(msg.Message_Text->term(), "Error_Data_Not_Match");
    msg.OnClick_Confirm_Btn();
    EXPECT_TRUE(app.QuitRequested());
}

TEST_F(MsgManagerTest, ConfirmWithNoTargetDoesNothingButLog) {
    msg.Message_On("", Msg_Type::Warning);
    msg.OnClick_Confirm_Btn();
    // With an empty target there is nothing to call, not even a close, so the panel stays up. An
    // unknown name ends the same way but is logged.
    EXPECT_TRUE(msg.isShowing());
    EXPECT_FALSE(app.QuitRequested());
    msg.Target_Method = "No_Such_Operation";
    msg.OnClick_Confirm_Btn();
    EXPECT_TRUE(engine.log().Contains("No_Such_Operation"));
    EXPECT_TRUE(msg.isShowing());
}

TEST_F(MsgManagerTest, PopupTakesTouchesAboveTheGame) {
    auto* under = engine.CreateObject("Under");
    under->AddComponent<engine::ui::Sprite>()->width = 720;
    auto* button = under->AddComponent<engine::ui::Button>();
    int clicks = 0;
    button->AddOnClick([&] { ++clicks; });
    Frame();
    msg.Message_On("", Msg_Type::Nick_Error_Min);
    Frame();
    ui.Tap(0.0f, 0.0f);
    Frame();
    EXPECT_EQ(clicks, 0);
    // The same tap is repeated once the panel is closed. That it now counts shows the button was
    // reachable all along and the popup had taken the first touch.
    msg.OnClick_Cancel_Btn();
    ui.Tap(0.0f, 0.0f);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(MsgManagerTest, LoadingIndicatorSwitchesBothPartsIndependentlyOfThePanel) {
    msg.Switch_Loading_UI(true);
    EXPECT_TRUE(msg.Loading_Back->activeSelf());
    EXPECT_TRUE(msg.Loading_Icon->activeSelf());
    EXPECT_FALSE(msg.isShowing());
    msg.Message_On("", Msg_Type::Force_Quit_By_Network);
    // Switched off while the panel is up, the reverse of the case above, so neither can be hiding
    // the other.
    msg.Switch_Loading_UI(false);
    EXPECT_FALSE(msg.Loading_Back->activeSelf());
    EXPECT_FALSE(msg.Loading_Icon->activeSelf());
    EXPECT_TRUE(msg.isShowing());
}

TEST_F(MsgManagerTest, ASecondManagerLeavesTheFirstInPlace) {
    engine::Object* other = engine.CreateObject("MsgManager");
    other->AddComponent<MsgManager>();
    // The extra manager gets a frame to take itself away; the count then looks at active objects,
    // as Instance alone would not reveal a leftover.
    Frame();
    EXPECT_EQ(&MsgManager::Instance(), &msg);
    int managers = 0;
    engine.VisitActive([&](engine::Object& o) {
        managers += o.GetComponent<MsgManager>() != nullptr ? 1 : 0;
        return true;
    });
    EXPECT_EQ(managers, 1);
}

}  // namespace
