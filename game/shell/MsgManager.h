#pragma once
// The message popups and the loading indicator. One manager shows every modal message of the
// game (the exit question, the forced-quit notices, the nickname errors) on one panel with a
// text and one or two buttons, and switches the indicator that covers the screen while a server
// request is in flight. The message scene builds the panel; a manager created on first use, with
// no scene yet, builds the same panel under its own object.
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine::ui {
class Button;
class Label;
}  // namespace engine::ui

namespace game {

// The kinds of message. The text and the buttons follow from the kind alone.
enum class Msg_Type : int {
    Warning = 1,
    Quit = 2,
    Force_Quit_By_Network = 3,
    Force_Quit_By_Client = 4,
    Force_Quit_Cracking = 7,
    Nick_Error_Min = 8,
    Nick_Error_Max = 9,
};

class MsgManager : public engine::Cloneable<MsgManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "MsgManager";

    // Text of the exit question (shown as it is, in every language).
    static constexpr std::string_view kQuitText = "Are you sure you want to exit?";
    // Local positions of the confirm button in the two layouts.
    static constexpr float kConfirmTwoButtonsX = -125.0f;
    static constexpr float kCancelX = 125.0f;
    static constexpr float kButtonsY = -75.0f;

    // Name of the manager's own operation that the confirm button runs.
    std::string Target_Method;
    engine::Handle<engine::Object> Message_Panel;
    engine::Handle<engine::ui::Label> Message_Text;
    engine::Handle<engine::ui::Button> Confirm_Btn;
    engine::Handle<engine::ui::Button> Cancel_Btn;
    engine::Handle<engine::Object> Loading_Back;
    engine::Handle<engine::Object> Loading_Icon;
    engine::Handle<engine::ui::Label> Confirm_Label;
    engine::Handle<engine::ui::Label> Cancel_Label;

    // The single instance; created on an object named "MsgManager" when there is none.
    static MsgManager& Instance();

    // Shows the message of that kind. `Message` is not shown: the texts come from the kind.
    void Message_On(std::string Message, Msg_Type Type);
    // Runs the operation named by Target_Method.
    void OnClick_Confirm_Btn();
    // Hides the panel.
    void OnClick_Cancel_Btn();
    // Ends the application.
    void Game_Quit();
    // Shows or hides the loading backdrop and icon together.
    void Switch_Loading_UI(bool isOn);

    // What is on show (for the dump and tests): the kind of the last message, 0 before any.
    int lastKind() const { return lastKind_; }
    bool isShowing() const;
    bool isLoadingShown() const;
    int buttonCount() const;

    // Builds the panel, its buttons and the loading indicator under this manager's object and
    // fills the fields. The message scene calls it; so does a manager that starts without them.
    void BuildLayout();

    void Awake() override;
    bool CallMethod(std::string_view name) override;

private:
    int lastKind_ = 0;
};

}  // namespace game
