/*
 * Shows one shared popup and a separate loading cover, both built in code, hidden at first and
 * then switched on and off. Message_On sets the popup up for a message type and stores in
 * Target_Method the name of the operation the confirm button is to run; OnClick_Confirm_Btn later
 * runs it through CallMethod. Because the popup is shared, a new message takes over the one on
 * show; there is no queue. Widget handles are tested before use, so calls made without a layout
 * touch no widget.
 */
#include "game/shell/MsgManager.h"

#include <glm/vec3.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"

namespace game {

namespace {

using engine::Object;
using engine::ui::Color;

// Above every other screen: the popup over the loading indicator over the game's UI.
constexpr int kLoadingDepth = 900;
constexpr int kPopupDepth = 1000;

// The position is relative to the parent, so the button captions, made without one, sit at their
// button's origin and move along with it.
Object* UiChild(Object& parent, std::string name, glm::vec3 position = {0.0f, 0.0f, 0.0f}) {
    Object* o = parent.CreateChild(std::move(name));
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(position);
    return o;
}

engine::ui::Sprite* AddSprite(Object& o, std::string sprite, float w, float h, Color color = Color::White()) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->spriteName(std::move(sprite));
    s->atlas("Common");
    s->width = w;
    s->height = h;
    s->color(color);
    return s;
}

engine::ui::Label* AddLabel(Object& o, std::string text, float w, float h, int fontSize) {
    auto* l = o.AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = 1;
    l->text(std::move(text));
    return l;
}

// A full-canvas box that takes every touch, so nothing under a modal screen can be touched.
void AddTouchBlocker(Object& o) {
    auto* area = o.AddComponent<engine::ui::TouchArea>();
    area->size = {engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, 0.0f};
}

}  // namespace

MsgManager& MsgManager::Instance() { return engine::Engine::Current().GetManager<MsgManager>(); }

void MsgManager::Awake() {
    engine::Engine& e = engine();
    // A second manager (the message scene loaded again after a restart) leaves the first in place.
    if (MsgManager* existing = e.TryManager<MsgManager>(); existing != nullptr && existing != this) {
        e.Destroy(&object());
        return;
    }
    e.RegisterManager(this);
    e.DontDestroyOnLoad(&object());
    // One empty handle among these six is enough to build the whole layout, which then overwrites
    // every stored handle.
    if (!Message_Panel || !Message_Text || !Confirm_Btn || !Cancel_Btn || !Loading_Back || !Loading_Icon) BuildLayout();
}

void MsgManager::BuildLayout() {
    Object& root = object();
    root.SetLayer(engine::ui::kUiLayer);

    Object* panel = UiChild(root, "Message_Panel");
    panel->AddComponent<engine::ui::Panel>()->depth = kPopupDepth;
    Object* dim = UiChild(*panel, "Message_Dim");
    AddSprite(*dim, "dim", engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, Color(0.0f, 0.0f, 0.0f, 0.6f));
    // The blocker sits on the dim inside the panel, so hiding the panel also gives touches back to
    // the screens below.
    AddTouchBlocker(*dim);
    Object* back = UiChild(*panel, "Message_Back");
    // Depth settles what covers what inside the panel: background 1, text 2, buttons 3, captions
    // 4. A caption left at AddLabel's depth of 1 would lie behind its button.
    AddSprite(*back, "popup_back", 560.0f, 360.0f)->depth = 1;

    Object* text = UiChild(*panel, "Message_Text", {0.0f, 50.0f, 0.0f});
    auto* textLabel = AddLabel(*text, "", 500.0f, 160.0f, 30);
    textLabel->depth = 2;
    textLabel->maxLineCount = 4;
    textLabel->color(Color::FromBytes(60, 40, 20));

    Object* confirm = UiChild(*panel, "Confirm_Btn", {0.0f, kButtonsY, 0.0f});
    AddSprite(*confirm, "button_green", 200.0f, 80.0f)->depth = 3;
    auto* confirmBtn = confirm->AddComponent<engine::ui::Button>();
    confirmBtn->normalSprite("button_green");
    // The operation is given by name and must match an entry in CallMethod's table, so renaming
    // the method means changing both strings.
    confirmBtn->SetOnClick(*this, "OnClick_Confirm_Btn");
    Object* confirmCaption = UiChild(*confirm, "Confirm_Label");
    auto* confirmLabel = AddLabel(*confirmCaption, "OK", 180.0f, 60.0f, 28);
    confirmLabel->depth = 4;

    Object* cancel = UiChild(*panel, "Cancel_Btn", {kCancelX, kButtonsY, 0.0f});
    AddSprite(*cancel, "button_grey", 200.0f, 80.0f)->depth = 3;
    auto* cancelBtn = cancel->AddComponent<engine::ui::Button>();
    cancelBtn->normalSprite("button_grey");
    cancelBtn->SetOnClick(*this, "OnClick_Cancel_Btn");
    Object* cancelCaption = UiChild(*cancel, "Cancel_Label");
    auto* cancelLabel = AddLabel(*cancelCaption, "Cancel", 180.0f, 60.0f, 28);
    cancelLabel->depth = 4;
    // Hidden until a message asks for two buttons.
    cancel->SetActive(false);
    panel->SetActive(false);

    Object* loadingBack = UiChild(root, "Loading_Back");
    loadingBack->AddComponent<engine::ui::Panel>()->depth = kLoadingDepth;
    AddSprite(*loadingBack, "dim", engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, Color(0.0f, 0.0f, 0.0f, 0.5f));
    AddTouchBlocker(*loadingBack);
    loadingBack->SetActive(false);
    Object* loadingIcon = UiChild(root, "Loading_Icon");
    // The icon is a sibling of the cover with a panel of its own at 901, one above the cover's
    // 900, so the dim does not lie over it.
    loadingIcon->AddComponent<engine::ui::Panel>()->depth = kLoadingDepth + 1;
    AddSprite(*loadingIcon, "loading_icon", 96.0f, 96.0f);
    loadingIcon->SetActive(false);

    Message_Panel = panel->handle();
    Message_Text = textLabel->handleAs<engine::ui::Label>();
    Confirm_Btn = confirmBtn->handleAs<engine::ui::Button>();
    Cancel_Btn = cancelBtn->handleAs<engine::ui::Button>();
    Confirm_Label = confirmLabel->handleAs<engine::ui::Label>();
    Cancel_Label = cancelLabel->handleAs<engine::ui::Label>();
    Loading_Back = loadingBack->handle();
    Loading_Icon = loadingIcon->handle();
}

// The message argument is ignored: what the popup says depends on Type alone. The panel is shown
// even for a type that sets no text.
void MsgManager::Message_On(std::string /*Message*/, Msg_Type Type) {
    if (Message_Panel) Message_Panel->SetActive(true);
    lastKind_ = static_cast<int>(Type);

    auto setTerm = [this](const char* term) {
        if (Message_Text) Message_Text->term(term);
    };
    switch (Type) {
        case Msg_Type::Quit:
            if (Message_Text) Message_Text->text(std::string(kQuitText));
            Target_Method = "Game_Quit";
            break;
        case Msg_Type::Force_Quit_By_Network:
            setTerm("Error_Connect_Network");
            Target_Method = "Game_Quit";
            break;
        case Msg_Type::Force_Quit_By_Client:
            setTerm("Error_Need_Client_Patch");
            Target_Method = "Game_Quit";
            break;
        case Msg_Type::Force_Quit_Cracking:
            setTerm("Error_Data_Not_Match");
            Target_Method = "Game_Quit";
            break;
        case Msg_Type::Nick_Error_Min:
        case Msg_Type::Nick_Error_Max:
            setTerm("Nick_Error_Length");
            // Confirm closes the popup here by running the cancel operation. Without a new target,
            // a Game_Quit left by an earlier message would make this button quit the game.
            Target_Method = "OnClick_Cancel_Btn";
            break;
        case Msg_Type::Warning:
        default:
            // Text and target stay as they were.
            break;
    }

    // Only Quit offers a choice. The widgets are reused, so position, sprite and the cancel
    // button's visibility are written in both cases; otherwise a message after Quit would keep the
    // red, shifted confirm button.
    const bool twoButtons = Type == Msg_Type::Quit;
    if (Confirm_Btn) {
        Confirm_Btn->transform().SetLocalPosition({twoButtons ? kConfirmTwoButtonsX : 0.0f, kButtonsY, 0.0f});
        Confirm_Btn->normalSprite(twoButtons ? "button_red" : "button_green");
    }
    if (Cancel_Btn) Cancel_Btn->object().SetActive(twoButtons);
    if (Confirm_Label) Confirm_Label->text("OK");
    if (twoButtons && Cancel_Label) Cancel_Label->text("Cancel");
}

// A target naming this very method would call itself through CallMethod without end, so it is
// refused just like an empty one.
void MsgManager::OnClick_Confirm_Btn() {
    // Only the manager's own operations other than this one can be a target.
    if (Target_Method.empty() || Target_Method == "OnClick_Confirm_Btn") {
        engine().log().Warning("MsgManager: the confirm button has no operation to run");
        return;
    }
    if (!CallMethod(Target_Method)) engine().log().Error("MsgManager: no operation named '" + Target_Method + "'");
}

void MsgManager::OnClick_Cancel_Btn() {
    // Only the panel is hidden; Target_Method and the button arrangement stay as they are until
    // the next Message_On.
    if (Message_Panel) Message_Panel->SetActive(false);
}

void MsgManager::Game_Quit() {
    if (auto* app = engine().TryService<engine::Application>()) {
        app->Quit();
    } else {
        engine().log().Error("MsgManager: no application to quit");
    }
}

// A plain switch, not a counter: after two calls with true, one call with false hides the cover.
void MsgManager::Switch_Loading_UI(bool isOn) {
    if (Loading_Back) Loading_Back->SetActive(isOn);
    if (Loading_Icon) Loading_Icon->SetActive(isOn);
}

bool MsgManager::isShowing() const { return Message_Panel && Message_Panel->activeSelf(); }

bool MsgManager::isLoadingShown() const { return Loading_Back && Loading_Back->activeSelf(); }

// Reads the cancel button's own flag, not the panel's, so it still gives 2 after a Quit message
// has been closed, and 1 when there is no layout.
int MsgManager::buttonCount() const { return Cancel_Btn && Cancel_Btn->object().activeSelf() ? 2 : 1; }

// Names stored in Target_Method are resolved here, so an operation of this class must be listed in
// the table before a message can use it; other names go on to Behaviour.
bool MsgManager::CallMethod(std::string_view name) {
    static const engine::MethodTable<MsgManager> table{
        {"OnClick_Confirm_Btn", &MsgManager::OnClick_Confirm_Btn},
        {"OnClick_Cancel_Btn", &MsgManager::OnClick_Cancel_Btn},
        {"Game_Quit", &MsgManager::Game_Quit},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
