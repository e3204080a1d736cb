/*
 * Runs the lobby: it collects the scene's objects, switches between the menus, fills the character
 * and effect lists and takes in several server replies. Awake registers the manager and its quest
 * hooks, and Start then gathers buttons, panels and rows before it binds and paints them. After
 * that nearly everything passes through OnClick_Main_Button, which closes the other menus, opens
 * the chosen one and sets Lobby_index, the state that the back key and the tap prompt read. Clicks
 * arrive through callbacks holding handles or by method name through CallMethod. Replies are
 * stored in the shared User first, and the labels and buttons are then redrawn from it.
 */
#include "game/lobby/LobbyManager.h"

#include <chrono>
#include <stdexcept>

#include "common/DateTime.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Grid.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/SpriteAnimation.h"
#include "engine/ui/TextInput.h"
#include "game/data/ChaManager.h"
#include "game/data/Cha_Data.h"
#include "game/data/Effect_info.h"
#include "game/lobby/LobbyTemplates.h"
#include "game/net/NetworkingManager.h"
#include "game/net/ReplyValues.h"
#include "game/progress/QuestManager.h"
#include "game/rider/CharacterController.h"
#include "game/rider/RunHud.h"
#include "game/services/AdsManager.h"
#include "game/shell/AudioPlayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/MsgManager.h"

namespace game {

namespace {

using engine::ui::Color;

const Color kGrey(0.47f, 0.47f, 0.47f, 1.0f);

void Show(const engine::Handle<engine::Object>& o, bool on) {
    if (engine::Object* obj = o.get()) obj->SetActive(on);
}

template <class C>
void ShowOf(const engine::Handle<C>& c, bool on) {
    if (C* comp = c.get()) comp->object().SetActive(on);
}

// Accepts a null parent and an index past the end, so lookups can be chained without a test at
// each step.
engine::Object* ChildAt(engine::Object* o, int i) {
    if (o == nullptr || i < 0 || i >= o->transform().childCount()) return nullptr;
    return &o->transform().GetChild(i)->object();
}

}  // namespace

LobbyManager& LobbyManager::Instance() { return engine::Engine::Current().GetManager<LobbyManager>(); }

// The variant for callers that may run without an engine or before the lobby is registered: both
// cases give null.
LobbyManager* LobbyManager::Find() {
    engine::Engine* e = engine::Engine::CurrentOrNull();
    return e != nullptr ? e->TryManager<LobbyManager>() : nullptr;
}

// The hooks belong to the quest manager and can outlive this lobby, so the callbacks hold a handle
// and look the lobby up at each call. Once it is gone they do nothing, and the ad check answers
// false. User, Show_Full_Ads and Report_Achievement are not set here; UnassignedHooks names them
// if nobody else has.
void LobbyManager::Register() {
    engine::Engine& e = engine();
    e.RegisterManager(this);
    // The quest manager's replies redraw the lobby through these.
    QuestHooks& hooks = QuestManager::Instance().Hooks;
    auto self = handleAs<LobbyManager>();
    hooks.Check_Regular_Ad = [self]() {
        LobbyManager* lobby = self.get();
        return lobby != nullptr && lobby->Check_Regular_Ad();
    };
    // Leads to Redraw_Quest_Tab, not to the lobby method that shares the hook's name.
    hooks.Refresh_Quest_Panel = [self]() {
        if (LobbyManager* lobby = self.get()) lobby->Redraw_Quest_Tab();
    };
    hooks.Force_Refresh_Alarm = [self]() {
        if (LobbyManager* lobby = self.get()) lobby->Force_Refresh_Alarm();
    };
    hooks.Refresh_Gold = [self]() {
        if (LobbyManager* lobby = self.get()) lobby->Refresh_Gold();
    };
    hooks.Play_QuestClear = [] { AudioPlayer::Instance().PlayAudio_EffectSound(AudioPlayer::EffectSound::QuestClear); };
}

// Registration comes first so that the quest hooks exist before Start runs. The canvas is looked
// up by name when the scene has not assigned it.
void LobbyManager::Awake() {
    Register();
    Apply_Stored_Language();
    engine::Engine& e = engine();
    if (!Lobby_Canvas) {
        if (engine::Object* o = e.Find(kCanvasName)) Lobby_Canvas = o->handle();
    }
}

// Lists receivers that are not connected. Start logs the result and DumpLobby prints it. For the
// two interface lookups, finding a different object counts as missing too, because replies would
// then go to that object.
std::vector<std::string> LobbyManager::UnassignedHooks() const {
    std::vector<std::string> missing;
    const QuestHooks& hooks = QuestManager::Instance().Hooks;
    const std::pair<const char*, bool> checks[] = {
        {"QuestManager.Hooks.User", static_cast<bool>(hooks.User)},
        {"QuestManager.Hooks.Refresh_Quest_Panel", static_cast<bool>(hooks.Refresh_Quest_Panel)},
        {"QuestManager.Hooks.Force_Refresh_Alarm", static_cast<bool>(hooks.Force_Refresh_Alarm)},
        {"QuestManager.Hooks.Refresh_Gold", static_cast<bool>(hooks.Refresh_Gold)},
        {"QuestManager.Hooks.Play_QuestClear", static_cast<bool>(hooks.Play_QuestClear)},
        {"QuestManager.Hooks.Check_Regular_Ad", static_cast<bool>(hooks.Check_Regular_Ad)},
        {"QuestManager.Hooks.Show_Full_Ads", static_cast<bool>(hooks.Show_Full_Ads)},
        {"QuestManager.Hooks.Report_Achievement", static_cast<bool>(hooks.Report_Achievement)},
    };
    for (const auto& [name, set] : checks) {
        if (!set) missing.emplace_back(name);
    }
    // The protocol client and the shell find the lobby's handlers among the active objects.
    engine::Engine& e = const_cast<LobbyManager*>(this)->engine();
    if (LobbyHooks::Find(e) != this) missing.emplace_back("LobbyHooks");
    if (LobbyShellHooks::Find(e) != this) missing.emplace_back("LobbyShellHooks");
    return missing;
}

// The numbered steps build on each other: rows are collected before BindControls attaches to them,
// both lists exist before the stored choice is handed to the rider, and the quest button is known
// before its alarm child is looked up. Missing scene objects are skipped and leave an empty
// handle, which later code tests.
void LobbyManager::Start() {
    engine::Engine& e = engine();
    // 1.
    e.log().Info("Lobby Manager Initiate.");
    // Without a rider csChar stays empty, and the selection methods then skip the change of model.
    if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) csChar = rider->handleAs<CharacterController>();
    }
    // 2. and 3.
    Lobby_Buttons.clear();
    if (engine::Object* buttons = e.Find("Buttons")) {
        // A button's place among its siblings is the number OnClick_Main_Button receives, so
        // reordering the scene's buttons changes what they open. The callback copies i and holds
        // the lobby by handle.
        for (int i = 0; i < buttons->transform().childCount(); ++i) {
            engine::Object& b = buttons->transform().GetChild(i)->object();
            Lobby_Buttons.push_back(b.handle());
            if (auto* btn = b.GetComponent<engine::ui::Button>()) {
                auto self = handleAs<LobbyManager>();
                btn->SetOnClick([self, i] {
                    if (LobbyManager* l = self.get()) l->OnClick_Main_Button(i);
                });
            }
        }
    }
    Menu_Panels.clear();
    if (engine::Object* menus = e.Find("Menus")) {
        // The panels are addressed by sibling order as well, and start switched off.
        for (int i = 0; i < menus->transform().childCount(); ++i) {
            engine::Object& m = menus->transform().GetChild(i)->object();
            Menu_Panels.push_back(m.handle());
            m.SetActive(false);
        }
    }
    // 4.
    Quest_Objs.clear();
    WQuest_Objs.clear();
    if (engine::Object* list = Quest_List.get()) {
        for (int i = 0; i < list->transform().childCount(); ++i) Quest_Objs.push_back(list->transform().GetChild(i)->object().handle());
    }
    if (engine::Object* list = WQuest_List.get()) {
        for (int i = 0; i < list->transform().childCount(); ++i) WQuest_Objs.push_back(list->transform().GetChild(i)->object().handle());
    }
    // 5.
    if (engine::Object* status = e.Find("Status")) Status_Panel = status->handle();
    if (engine::Object* nick = e.Find(kNickPanelName)) {
        Nick_Panel = nick->handle();
        nick->SetActive(false);
        // The nickname panel opens by itself as long as the user still has the placeholder name;
        // Execute_Set_Nick closes it.
        if (NetworkingManager::Instance().User().User_nick() == User_Info::kNoNick) nick->SetActive(true);
    }
    // 6.
    Create_Character_List();
    Create_Effect_List();
    // 7.
    if (engine::Object* touch = e.Find("TouchControl")) Move_Manager = touch->handle();
    if (engine::Object* message = e.Find("Message")) {
        Message_Panel = message->handle();
        if (engine::Transform* close = message->transform().Find("Button")) {
            // This form binds by method name: the string is looked up in CallMethod when the
            // button is clicked, so it has to match an entry there.
            if (auto* btn = close->object().GetComponent<engine::ui::Button>()) btn->SetOnClick(*this, "Message_Close");
        }
        message->SetActive(false);
    }
    // 8.
    Refresh_Quest_Panel();
    // 9.
    if (auto* b = Option_Back_Button.get()) b->SetOnClick(*this, "OnClick_Lobby");
    if (auto* b = Option_DoubleJumpOnOffBtn.get()) b->SetOnClick(*this, "DoubleJumpOnOff");
    if (auto* b = FB_Auth_Btn.get()) b->SetOnClick(*this, "FB_Btn");
    if (auto* b = Google_Auth_Btn.get()) b->SetOnClick(*this, "Google_Btn");
    // Has to follow step 4, since it goes through Quest_Objs.
    BindControls();
    // 10.
    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    const ChaManager& catalogue = ChaManager::Instance();
    // The stored ids pass through the catalogue before they reach the rider. Without a Prefs
    // service, or before a first choice, 0 is passed in.
    const int selectChar = catalogue.Known_Cha_ID(prefs != nullptr ? prefs->GetInt("selectChar", 0) : 0);
    const int selectTail = catalogue.Known_Tail_ID(prefs != nullptr ? prefs->GetInt("selectTail", 0) : 0);
    if (CharacterController* rider = csChar.get()) {
        rider->InitSetting(selectChar);
        rider->InitSetting_Tail(selectTail);
    }
    // 11.
    Refresh_Gold();
    // 12.
    Build_Language_List();
    // 13.
    GameManager::Instance().Load_Complete = true;
    // 14.
    Btn_Img_Change();
    // The buff button has no field of its own in the scene; it is taken to be the parent of the
    // time label.
    if (engine::ui::Label* buff = Buff_Time_Text.get()) {
        if (engine::Object* parent = buff->object().parent()) Gold_Buff_Btn = parent->handle();
    }
    // The alarm is the first child of the quest button, index 1. With fewer than two buttons
    // ChildAt receives null and the handle stays empty.
    if (engine::Object* alarm = ChildAt(Lobby_Buttons.size() > 1 ? Lobby_Buttons[1].get() : nullptr, 0)) {
        Quest_Alarm = alarm->handle();
    }
    Force_Refresh_Alarm();
    // 15.
    if (engine::ui::Slider* slider = Sens_Slider.get()) {
        // The slider stands 0.5 below the stored sensitivity: the default of 1.0 puts it at 0.5, a
        // stored 0.7 at 0.2. Code that stores Sens from the slider has to add the 0.5 back.
        slider->value((prefs != nullptr ? prefs->GetFloat("Sens", 1.0f) : 1.0f) - 0.5f);
    }
    // 16.
    if (!TapToStart_Obj) {
        if (engine::Object* prompt = e.Find(kTapToStartName)) TapToStart_Obj = prompt->handle();
    }
    ShowOf(Apple_Auth_Btn, false);
    Check_Login();
    if (TapToStart_Obj) StartSequence("TapToStart_Blink", TapToStart_Blink());
    StartSequence("Check_Buff", Check_Buff());
    // The main lobby: the back button of the menus only shows with a menu open.
    if (Lobby_Buttons.size() > 6) Show(Lobby_Buttons[6], false);

    // Done at the very end of Start, so that receivers set by then are not reported.
    for (const std::string& hook : UnassignedHooks()) e.log().Error("Lobby receiver not assigned: " + hook);
}

// Attaches the callbacks that need more than a method name: the quest controls, which pass their
// own object, and the nickname field, which passes its text.
void LobbyManager::BindControls() {
    // Clear and refresh controls of the quest rows pass themselves.
    auto bindRow = [this](const engine::Handle<engine::Object>& row, int childIndex, bool clear) {
        // A row that lacks the control, or whose control has no button, is passed over.
        engine::Object* control = ChildAt(row.get(), childIndex);
        if (control == nullptr) return;
        auto* btn = control->GetComponent<engine::ui::Button>();
        if (btn == nullptr) return;
        auto self = handleAs<LobbyManager>();
        auto me = control->handle();
        // Row and lobby are both held by handle, so a click that arrives after either is destroyed
        // is dropped.
        btn->SetOnClick([self, me, clear] {
            LobbyManager* l = self.get();
            engine::Object* o = me.get();
            if (l == nullptr || o == nullptr) return;
            if (clear) {
                l->Clear_Quest(*o);
            } else {
                l->Ads_Quest(*o);
            }
        });
    };
    for (const auto& row : Quest_Objs) {
        // In a daily row child 2 is the clear control and child 5 the refresh control; the dump
        // reads the same two indices.
        bindRow(row, 2, true);
        bindRow(row, 5, false);
    }
    if (engine::ui::TextInput* input = Nick_Input.get()) {
        // Old listeners are removed first, so that binding a second time does not submit a
        // nickname twice.
        input->onSubmit.clear();
        auto self = handleAs<LobbyManager>();
        input->AddOnSubmit([self](const std::string& value) {
            if (LobbyManager* l = self.get()) l->Submit_Nick(value);
        });
    }
}

// Turns a method name into a call, for buttons bound by string. The table is built once and
// shared. If you rename a method, its string here and the places that use it must still agree,
// since the compiler does not check them against each other. Names that are not in the table go on
// to the base class.
bool LobbyManager::CallMethod(std::string_view name) {
    static const engine::MethodTable<LobbyManager> table{
        {"EndGame", &LobbyManager::EndGame},
        {"Lobby_Tutorial_Off", &LobbyManager::Lobby_Tutorial_Off},
        {"TapToStart_Blink", &LobbyManager::TapToStart_Blink},
        {"Message_Close", &LobbyManager::Message_Close},
        {"OnClick_Tutorial_Btn", &LobbyManager::OnClick_Tutorial_Btn},
        {"OnClick_Credit", &LobbyManager::OnClick_Credit},
        {"Change_Character", &LobbyManager::Change_Character},
        {"Effect_Select", &LobbyManager::Effect_Select},
        {"Switch_Char_Panel", &LobbyManager::Switch_Char_Panel},
        {"Switch_Effect_Panel", &LobbyManager::Switch_Effect_Panel},
        {"On_Click_Buy_Box", &LobbyManager::On_Click_Buy_Box},
        {"On_Click_Open_Box", &LobbyManager::On_Click_Open_Box},
        {"OnClick_Box_Block", &LobbyManager::OnClick_Box_Block},
        {"End_Box_Effect", &LobbyManager::End_Box_Effect},
        {"Gold_Cheat", &LobbyManager::Gold_Cheat},
        {"Refresh_Mode", &LobbyManager::Refresh_Mode},
        {"OnClick_Daily_Q_Btn", &LobbyManager::OnClick_Daily_Q_Btn},
        {"OnClick_Weekly_Q_Btn", &LobbyManager::OnClick_Weekly_Q_Btn},
        {"Quest_Ads_Complete", &LobbyManager::Quest_Ads_Complete},
        {"Force_Refresh_Alarm", &LobbyManager::Force_Refresh_Alarm},
        {"ReStart", &LobbyManager::ReStart},
        {"On_Click_LoginBonus", &LobbyManager::On_Click_LoginBonus},
        {"Show_Gold_Ads", &LobbyManager::Show_Gold_Ads},
        {"DoubleJumpOnOff", &LobbyManager::DoubleJumpOnOff},
        {"OnClick_Effects_Select", &LobbyManager::OnClick_Effects_Select},
        {"On_Click_Box_Open", &LobbyManager::On_Click_Box_Open},
        {"On_Click_Debug_Btn", &LobbyManager::On_Click_Debug_Btn},
        {"On_Click_Back_Btn", &LobbyManager::On_Click_Back_Btn},
        {"Rank_Next", &LobbyManager::Rank_Next},
        {"Rank_Prev", &LobbyManager::Rank_Prev},
        {"Switch_Friends_Ranking", &LobbyManager::Switch_Friends_Ranking},
        {"OnClick_Ranking_Back_Button", &LobbyManager::OnClick_Ranking_Back_Button},
        {"OnClick_Social_Ranking", &LobbyManager::OnClick_Social_Ranking},
        {"OnClick_Social_Ache", &LobbyManager::OnClick_Social_Ache},
        {"OnClick_Social_Friends", &LobbyManager::OnClick_Social_Friends},
        {"Switch_Sound", &LobbyManager::Switch_Sound},
        {"Switch_BGM", &LobbyManager::Switch_BGM},
        {"On_Sens_Change", &LobbyManager::On_Sens_Change},
        {"PlayerColliderConfig", &LobbyManager::PlayerColliderConfig},
        {"Google_Btn", &LobbyManager::Google_Btn},
        {"FB_Btn", &LobbyManager::FB_Btn},
        {"OnClick_Other_Games", &LobbyManager::OnClick_Other_Games},
        {"Execute_Share_ScreenShot", &LobbyManager::Execute_Share_ScreenShot},
        {"Language_Panel_On", &LobbyManager::Language_Panel_On},
        {"Language_Panel_Off", &LobbyManager::Language_Panel_Off},
    };
    // Handled apart from the table because it stands for OnClick_Main_Button with a fixed
    // argument, while the table holds methods called without one.
    if (name == "OnClick_Lobby") {
        OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby));
        return true;
    }
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

// ---- lifecycle ------------------------------------------------------------------------------------

engine::Sequence LobbyManager::TapToStart_Blink() {
    // Runs for as long as the sequence lives, in a cycle of 1.5 seconds: one second on, half a
    // second off. Lobby_index is read anew at the start of each cycle, so after a return to the
    // main lobby the prompt comes back within one cycle.
    for (;;) {
        // Only the main lobby shows the prompt: over an open menu a tap does not start a run.
        Show(TapToStart_Obj, Lobby_index == 0);
        co_await engine::WaitForSeconds(1.0);
        Show(TapToStart_Obj, false);
        co_await engine::WaitForSeconds(0.5);
    }
}

void LobbyManager::EndGame() { Show(Lobby_Canvas, true); }

void LobbyManager::Title_Off(engine::Object& title) {
    title.SetActive(false);
    // The daily bonus waits until the title is gone. The value 1 means a bonus is open;
    // Execute_Login_Bonus stores the server's new value.
    if (NetworkingManager::Instance().User().Daily_reward() == 1) Show(L_Bonus_Panel, true);
}

// ---- menus ----------------------------------------------------------------------------------------

void LobbyManager::OnClick_Main_Button(int index) {
    // The one switch between menus. Everything is first set to the state of an open menu, and the
    // chosen case then changes what differs for it: 0 characters, 1 quests, 2 boxes, 3 theme maps,
    // 4 ranking, 5 options, 6 back to the main lobby. New objects that depend on the menu belong
    // in both parts, otherwise they keep the state of the previous menu.
    engine::Engine& e = engine();
    constexpr int kOption = static_cast<int>(Main_Btns::Option);
    constexpr int kLobby = static_cast<int>(Main_Btns::Lobby);
    // Panels and buttons are numbered differently for these two: button 4 opens the ranking in
    // panel 5, button 5 opens the options in panel 4. Use the constants, not the button's index.
    constexpr std::size_t kOptionPanel = 4;
    constexpr std::size_t kRankPanel = 5;
    // 1. The options button closes its own menu.
    if (index == kOption && Menu_Panels.size() > kOptionPanel && Menu_Panels[kOptionPanel] &&
        Menu_Panels[kOptionPanel]->activeSelf()) {
        // Goes one level deep and no further, because the inner call does not carry the options
        // index.
        OnClick_Main_Button(kLobby);
        return;
    }
    // 2.
    for (std::size_t i = 0; i < Menu_Panels.size(); ++i) {
        // The panel whose number equals the button's index is left alone here, which is why the
        // options case hides the ranking panel itself.
        if (static_cast<int>(i) != index) Show(Menu_Panels[i], false);
    }
    // 3.
    for (std::size_t j = 0; j < 3 && j < Lobby_Buttons.size() && j < Off_Btns.size(); ++j) {
        // The first three buttons act as tabs. With index 1, button 1 gets its Off_Btns name plus
        // "_in" and the other two the plain name; with an index of 3 or more all three are plain.
        engine::Object* b = Lobby_Buttons[j].get();
        if (b == nullptr) continue;
        const std::string sprite = static_cast<int>(j) == index ? Off_Btns[j] + "_in" : Off_Btns[j];
        if (auto* s = b->GetComponent<engine::ui::Sprite>()) s->spriteName(sprite);
        // The button's normal sprite is set along with the picture, so that its next change of
        // look does not bring the old one back.
        if (auto* btn = b->GetComponent<engine::ui::Button>()) btn->normalSprite(sprite);
    }
    // The resting height of the alarm mark. The quest case lowers it from 46 to 29, along with the
    // pressed picture of its button.
    if (engine::Object* alarm = Quest_Alarm.get()) alarm->transform().SetLocalPosition({40.0f, 46.0f, 0.0f});
    // 4.
    Show(Gold_Buff_Btn, false);
    Show(Message_Panel, false);
    Show(Status_Panel, true);
    Show(Lobby_Back, true);
    Show(Move_Manager, false);
    if (Lobby_Buttons.size() > 4) Show(Lobby_Buttons[4], false);
    Show(Lobby_Camera, false);
    RunHud* hud = RunHud::Find(e);
    if (hud != nullptr) hud->TapToStart_OnOff(false);
    // Lobby_index is 0 in the main lobby, 1 with a menu open, 2 stands for the language panel and
    // -1 for the quit question. It is set to 1 for every index, and case 6 puts it back to 0.
    Lobby_index = 1;
    // An index past the end gives an empty handle, which Show ignores, so a scene with fewer
    // panels opens nothing instead of failing.
    auto panel = [this](std::size_t i) -> engine::Handle<engine::Object> {
        return i < Menu_Panels.size() ? Menu_Panels[i] : engine::Handle<engine::Object>();
    };
    // 5.
    switch (index) {
        case 0:
            Show(panel(0), true);
            Show(Status_Panel, false);
            Show(Lobby_Camera, true);
            Switch_Char_Panel();
            break;
        case 1:
            // The quest menu opens on the daily tab even if the weekly one was open last.
            weeklyTabOpen_ = false;
            NetworkingManager::Instance().Protocol_Quest_List();
            Show(panel(1), true);
            if (engine::Object* alarm = Quest_Alarm.get()) alarm->transform().SetLocalPosition({40.0f, 29.0f, 0.0f});
            break;
        case 2:
            Show(panel(2), true);
            // Clears what an earlier reveal left behind, so the menu opens with a closed box.
            Reset_Box_View();
            break;
        case 3:
            // The theme maps: the 3D view shows through, with the main row and the backdrop away.
            Show(panel(3), true);
            Show(Status_Panel, false);
            Show(Lobby_Back, false);
            Off_Lobby_Buttons();
            break;
        case 4:
            Show(panel(kRankPanel), true);
            Show(Status_Panel, false);
            if (engine::Object* view = Ranking_View.get()) {
                // The list is scrolled back to its start before the new rows are asked for.
                if (auto* sv = view->GetComponent<engine::ui::ScrollView>()) sv->ResetPosition();
            }
            Request_Ranking_List();
            break;
        case 5:
            Check_Login();
            // Needed because the loop above skipped panel 5, which shares its number with this
            // button.
            Show(panel(kRankPanel), false);
            Show(panel(kOptionPanel), true);
            Show(Status_Panel, false);
            // Leaves the debug page, in case the options were closed while it was open.
            On_Click_Back_Btn();
            Btn_Img_Change();
            break;

        case 6:
            Lobby_index = 0;
            Show(Gold_Buff_Btn, true);
            // Brings back the row that the theme maps hide; it leaves out the last button, which
            // is set at the end of this method.
            On_Lobby_Buttons();
            Show(Lobby_Back, false);
            Show(panel(kRankPanel), false);
            if (Lobby_Buttons.size() > 4) Show(Lobby_Buttons[4], true);
            Show(Move_Manager, true);
            if (hud != nullptr) hud->TapToStart_OnOff(true);
            break;
        default:
            break;
    }
    // The menus' back button shows while a menu is open.
    if (Lobby_Buttons.size() > 6) Show(Lobby_Buttons[6], Lobby_index != 0);
}

void LobbyManager::On_Click_Android_Back() {
    // The key acts on the state, not on what is visible: the main lobby asks whether to quit, an
    // open menu goes back to the lobby, the language panel closes to the options, and a pending
    // question is cancelled.
    switch (Lobby_index) {
        case 0:
            // Marks the question as open, so that the next press cancels it instead of asking
            // again.
            Lobby_index = -1;
            MsgManager::Instance().Message_On("", Msg_Type::Quit);
            break;
        case 1: OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby)); break;
        case 2: Language_Panel_Off(); break;
        case -1:
            // The question is closed; the state stays until a menu has been opened and closed.
            MsgManager::Instance().OnClick_Cancel_Btn();
            break;
        default: break;
    }
}

void LobbyManager::On_Lobby_Buttons() {
    // The last button is left out, as it is the menus' back button. Writing i + 1 < size() also
    // copes with an empty list, where size() - 1 would wrap to a huge number.
    for (std::size_t i = 0; i + 1 < Lobby_Buttons.size(); ++i) {
        if (i == 3) continue;  // the slot of the theme maps, not in this lobby's row yet
        Show(Lobby_Buttons[i], true);
    }
}

void LobbyManager::Off_Lobby_Buttons() {
    for (std::size_t i = 0; i + 1 < Lobby_Buttons.size(); ++i) Show(Lobby_Buttons[i], false);
}

// Covers the whole row, the last button included, and the status panel. Slot 3 is skipped when
// showing but not when hiding, so it ends up hidden either way.
void LobbyManager::Switch_Lobby_Buttons(bool on) {
    for (std::size_t i = 0; i < Lobby_Buttons.size(); ++i) {
        if (i == 3 && on) continue;
        Show(Lobby_Buttons[i], on);
    }
    Show(Status_Panel, on);
}

void LobbyManager::Message_Close() { Show(Message_Panel, false); }

void LobbyManager::OnClick_Effects_Select() { Show(Message_Panel, true); }

void LobbyManager::On_Click_Box_Open() { Show(Message_Panel, true); }

void LobbyManager::OnClick_Tutorial_Btn() {
    engine::Engine& e = engine();
    // Closing the menus has to come first: that call shows the button row, the status panel and
    // the prompt, which the next lines hide for the tutorial.
    OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby));
    Switch_Lobby_Buttons(false);
    if (RunHud* hud = RunHud::Find(e)) hud->TapToStart_OnOff(false);
    if (RunTutorial* tuto = RunTutorial::Find(e)) {
        // Set before the call, so the tutorial already knows when it opens that it was started
        // from the lobby.
        tuto->isLobby = true;
        tuto->CallTutorial(0);
    } else {
        e.log().Warning("Lobby: no tutorial to open");
    }
}

void LobbyManager::Lobby_Tutorial_Off() {
    OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby));
    Switch_Lobby_Buttons(true);
    // Switch_Lobby_Buttons(true) has just shown the menus' back button too, which does not belong
    // in the main lobby.
    if (Lobby_Buttons.size() > 6) Show(Lobby_Buttons[6], false);
    if (RunHud* hud = RunHud::Find(engine())) hud->TapToStart_OnOff(false);
}

void LobbyManager::OnClick_Credit() {
    if (engine::Object* credit = Credit_Panel.get()) credit->SetActive(!credit->activeSelf());
}

// Decides whether a regular ad is due, and the quest manager asks through its hook. The conditions
// are no account perk, enough plays and enough time since the last one; a missing Prefs or Device
// service means no ad.
bool LobbyManager::Check_Regular_Ad() {
    engine::Engine& e = engine();
    const User_Info& user = NetworkingManager::Instance().User();
    if (user.hasAccountPerk()) return false;
    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    // The count has to exceed the minimum; being equal to it is not enough.
    if (prefs == nullptr || prefs->GetInt("Play_Count", 0) <= kRegularAdMinPlays) return false;
    const auto* device = e.TryService<engine::Device>();
    if (device == nullptr) return false;
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(device->UtcNow());
    // Whole minutes, cut and not rounded: 5 minutes 59 seconds count as 5. A stored time that lies
    // in the future gives a negative number and so no ad.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - user.Regularly_Time());
    return minutes.count() >= kRegularAdMinutes;
}

// ---- gold -----------------------------------------------------------------------------------------

void LobbyManager::Set_Button_Look(engine::ui::Button* btn, bool on, bool recolourChildren) {
    // The shared look of a button that is usable or not; a null button is accepted. With
    // recolourChildren the first child is tinted as a sprite and the second as a label, so pass
    // true just for buttons built that way.
    if (btn == nullptr) return;
    const Color c = on ? Color::White() : kGrey;
    btn->isEnabled(on);
    btn->defaultColor(c);
    btn->UpdateLook();
    if (!recolourChildren) return;
    engine::Object& o = btn->object();
    if (engine::Object* first = ChildAt(&o, 0)) {
        if (auto* s = first->GetComponent<engine::ui::Sprite>()) s->color(c);
    }
    if (engine::Object* second = ChildAt(&o, 1)) {
        if (auto* l = second->GetComponent<engine::ui::Label>()) l->color(c);
    }
}

// Redraws from the stored user and takes no amount, so write User_Gold before calling it. The buy
// button goes with it, because its state depends on the gold.
void LobbyManager::Refresh_Gold() {
    const int gold = NetworkingManager::Instance().User().User_Gold();
    if (engine::ui::Label* label = User_Gold.get()) label->text(std::to_string(gold));
    Set_Button_Look(Box_Buy_Btn.get(), gold >= kBoxPrice, true);
}

// ---- characters and effects -----------------------------------------------------------------------

engine::Object* LobbyManager::Character_Grid() const {
    // The grid is the first child of the single scroll view that Create_Character_List makes;
    // before that, or without a template in the scene, the result is null.
    if (Cha_Scroll_Views.empty()) return nullptr;
    return ChildAt(Cha_Scroll_Views[0].get(), 0);
}

void LobbyManager::Paint_Character_Entry(engine::Object& entry, bool owned) {
    // Every mesh under each of the entry's children.
    std::vector<engine::Object*> stack;
    // The walk starts at the children, so a mesh on the entry object itself keeps its material. An
    // explicit stack reaches models of any depth.
    for (const auto& ch : entry.children()) stack.push_back(ch.get());
    while (!stack.empty()) {
        engine::Object* o = stack.back();
        stack.pop_back();
        if (auto* mesh = o->GetComponent<engine::render::MeshRenderer>()) mesh->material = owned ? kColorMat : kMonoMat;
        for (const auto& ch : o->children()) stack.push_back(ch.get());
    }
}

// Rebuilds the whole list: the old view is destroyed, a new one is made from the template, and
// each listed character gets an entry painted by ownership. It then connects the centring
// callbacks of both lists and refreshes the box buttons. Without a template or parent it stops
// early and the list stays empty.
void LobbyManager::Create_Character_List() {
    engine::Engine& e = engine();
    Character_Objs.clear();
    for (const auto& old : Cha_Scroll_Views) {
        if (engine::Object* o = old.get()) e.Destroy(o);
    }
    Cha_Scroll_Views.clear();
    const engine::Object* templ = Cha_Parent_Pre.get();
    engine::Object* parent = Menu_Char.get();
    if (templ == nullptr || parent == nullptr) {
        e.log().Warning("Lobby: no character list in the scene");
        return;
    }
    engine::Object* view = e.Instantiate(*templ, parent);
    // Kept inactive while the entries are added, and switched on once they are all in place.
    view->SetActive(false);
    view->transform().SetLocalScale(glm::vec3(1.0f));
    view->transform().SetLocalPosition(glm::vec3(0.0f, -70.0f, 0.0f));
    Cha_Scroll_Views.push_back(view->handle());
    engine::Object* grid = ChildAt(view, 0);
    auto* scroll = view->GetComponent<engine::ui::ScrollView>();

    ChaManager& catalogue = ChaManager::Instance();
    for (Cha_Info& cha : catalogue.Characters) {
        // Characters with the unlisted theme get no entry, so a search through Character_Objs can
        // come up empty for a valid id.
        if (cha.Cha_Theme == ChaManager::kUnlistedTheme || grid == nullptr) continue;
        engine::Object* entry = LobbyTemplates::Of(e).CharacterEntry(cha.Cha_Modelname, cha.Cha_ID, *grid);
        entry->transform().SetLocalScale(glm::vec3(150.0f));
        // The entry points straight into the catalogue, so later changes of isGot are seen without
        // copying. It also means Characters must not grow, shrink or be reordered while entries
        // exist, or these pointers dangle.
        entry->AddComponent<Cha_Data>()->this_Cha = &cha;
        if (auto* drag = entry->GetComponent<engine::ui::DragScrollView>()) {
            if (scroll != nullptr) drag->scrollView = scroll->handleAs<engine::ui::ScrollView>();
        }
        Paint_Character_Entry(*entry, cha.isGot);
        Character_Objs.push_back(entry->handle());
    }
    view->SetActive(true);
    if (grid != nullptr) {
        // From here on the scrolling drives the selection: an entry that comes to the centre is
        // reported to Check2.
        if (auto* centre = grid->GetComponent<engine::ui::CenterOnChild>()) {
            auto self = handleAs<LobbyManager>();
            centre->onCenter = [self](engine::Object& o) {
                if (LobbyManager* l = self.get()) l->Check2(o);
            };
        }
    }
    // The callbacks of the effect list are connected here, while its entries come from
    // Create_Effect_List; they sit on the list object, so the order of the two does not matter.
    if (engine::Object* list = Effect_List.get()) {
        if (auto* centre = list->GetComponent<engine::ui::CenterOnChild>()) {
            auto self = handleAs<LobbyManager>();
            centre->onCenter = [self](engine::Object& o) {
                if (LobbyManager* l = self.get()) l->Eff_Check(o);
            };
            auto list_handle = list->handle();
            // When the scrolling has come to rest the centred effect is checked once more. The
            // centring component is held by handle as well, as it may be gone by then.
            centre->onFinished = [self, centre_handle = centre->handleAs<engine::ui::CenterOnChild>()] {
                LobbyManager* l = self.get();
                engine::ui::CenterOnChild* c = centre_handle.get();
                if (l != nullptr && c != nullptr && c->centeredObject() != nullptr) l->Eff_Check(*c->centeredObject());
            };
        }
    }
    Refresh_Box_Count();
}

// Follows the character in the middle of the list: it turns that model alone, then sets name,
// theme picture, lock and select button. Change_Character later acts on the entry remembered here,
// so the object is stored even if it has no character data.
void LobbyManager::Check2(engine::Object& centered) {
    On_Cha_Object = centered.handle();
    for (const auto& h : Character_Objs) {
        if (engine::Object* entry = h.get()) {
            if (auto* turn = entry->GetComponent<EntryTurn>()) turn->centred = entry == &centered;
        }
    }
    const auto* data = centered.GetComponent<Cha_Data>();
    if (data == nullptr || data->this_Cha == nullptr) return;
    const Cha_Info& cha = *data->this_Cha;
    const int id = cha.Cha_ID;
    engine::ui::Button* select = Cha_Select_Btn.get();
    auto lockSprite = [this](const char* name) {
        if (engine::ui::Sprite* lock = Cha_Lock.get()) lock->spriteName(name);
    };
    // The random entry can always be chosen and has fixed pictures. It returns before Current_Page
    // is set, which therefore keeps the id of the last real character.
    if (id == ChaManager::kRandomId) {
        if (select != nullptr) {
            select->object().SetActive(true);
            Set_Button_Look(select, true, false);
        }
        lockSprite("character_lock_in");
        if (engine::ui::Label* name = Cha_Name.get()) name->term("Char_" + std::to_string(id));
        if (engine::ui::Sprite* theme = Theme_Image.get()) theme->spriteName("button_0thema");
        return;
    }
    Current_Page = id;
    // The picture's name is built from the theme number: theme 2 gives "button_2thema".
    if (engine::ui::Sprite* theme = Theme_Image.get()) theme->spriteName("button_" + std::to_string(cha.Cha_Theme) + "thema");
    if (engine::ui::Label* name = Cha_Name.get()) name->term("Char_" + std::to_string(id));
    if (cha.isGot) {
        if (select != nullptr) {
            select->object().SetActive(true);
            Set_Button_Look(select, true, false);
        }
        lockSprite("character_lock_in");
    } else {
        if (select != nullptr) {
            // For a character the player does not own the button is disabled and also hidden, so
            // both have to be undone when an owned one comes to the centre, as the branch above
            // does.
            Set_Button_Look(select, false, false);
            select->object().SetActive(false);
        }
        lockSprite("character_lock");
    }
}

// Shows the character page together with the button that leads to the effects; the button to the
// current page is hidden. Switch_Effect_Panel is its mirror image, so change them together.
void LobbyManager::Switch_Char_Panel() {
    Show(Effect_Panel, false);
    Show(Char_Panel, true);
    Show(Char_Image_Panel, true);
    ShowOf(CP_Effect_Btn, true);
    ShowOf(CP_Char_Btn, false);
    StartSequence("SetPosition_Cha_Scroll", SetPosition_Cha_Scroll());
}

engine::Sequence LobbyManager::SetPosition_Cha_Scroll() {
    // The panel has only just been switched on by the caller; centring is put off by one physics
    // step.
    co_await engine::NextPhysicsStep();
    engine::Object* grid = Character_Grid();
    if (grid == nullptr) co_return;
    auto* centre = grid->GetComponent<engine::ui::CenterOnChild>();
    const int current = ChaManager::Instance().Current_Cha_ID;
    for (const auto& h : Character_Objs) {
        engine::Object* entry = h.get();
        if (entry == nullptr) continue;
        const auto* data = entry->GetComponent<Cha_Data>();
        // The list is moved to the character in use. If that one has no entry the list stays where
        // it is.
        if (data != nullptr && data->this_Cha != nullptr && data->this_Cha->Cha_ID == current) {
            if (centre != nullptr) centre->CenterOn(*entry);
            break;
        }
    }
}

void LobbyManager::Change_Character() {
    ChaManager& catalogue = ChaManager::Instance();
    catalogue.Current_Cha_ID = Current_Page;
    engine::Object* centred = On_Cha_Object.get();
    const auto* data = centred != nullptr ? centred->GetComponent<Cha_Data>() : nullptr;
    if (data == nullptr || data->this_Cha == nullptr) return;
    // The random entry is handled before the ownership test, as it stands for a choice among the
    // characters and not for one of them.
    if (data->this_Cha->Cha_ID == ChaManager::kRandomId) {
        Random_Select();
        return;
    }
    // Only an owned character can be put on (the select button is hidden for the others).
    if (!data->this_Cha->isGot) return;
    if (CharacterController* rider = csChar.get()) rider->Character_Change(data->this_Cha->Cha_ID);
    OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby));
}

// Picks an owned character and gives it to the rider. Getting kRandomId back means there was none
// to pick, and the rider then stays as it is; the menu closes in both cases.
void LobbyManager::Random_Select() {
    engine::Engine& e = engine();
    const int id = ChaManager::Instance().Random_Cha_ID(e.Service<engine::Random>());
    if (id != ChaManager::kRandomId) {
        if (CharacterController* rider = csChar.get()) rider->Character_Change(id);
    } else {
        e.log().Warning("Lobby: no owned character for the random entry");
    }
    OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby));
}

bool LobbyManager::Selectable(const Tail_Info& tail) {
    // The random entry is no item of its own: it picks among the effects, so it can always be chosen.
    return tail.isGot || tail.Tail_ID == ChaManager::kRandomId;
}

// Expects the entry's children in a fixed order: 0 the frame, 1 the lock, 2 the tail's model.
// Children that are missing are skipped. Callers pass Selectable and not isGot, so that the random
// entry is never shown as locked.
void LobbyManager::Paint_Effect_Entry(engine::Object& entry, bool owned) {
    const auto* data = entry.GetComponent<Effect_info>();
    const bool atlas = data != nullptr && data->info != nullptr && data->info->Atlas_name != Tail_Info::kNoAtlas;
    if (atlas) {
        // White (the effect's own tint) when owned, grey when not.
        const Color tint = LobbyTemplates::EffectTint(*data->info);
        // Grey is multiplied into the tint channel by channel, so the effect stays recognisable: a
        // tint of (1, 0.5, 0) becomes (0.47, 0.235, 0).
        const Color c = owned ? tint : Color(tint.r * kGrey.r, tint.g * kGrey.g, tint.b * kGrey.b, 1.0f);
        if (auto* s = entry.GetComponent<engine::ui::Sprite>()) s->color(c);
        if (engine::Object* frame = ChildAt(&entry, 0)) {
            if (auto* s = frame->GetComponent<engine::ui::Sprite>()) s->color(c);
        }
    }
    // The lock shows on every effect the player does not own, with or without an icon atlas.
    if (engine::Object* lock = ChildAt(&entry, 1)) lock->SetActive(!owned);
    // The tail's model, of an effect without an icon atlas: in its colours or dark.
    if (engine::Object* model = ChildAt(&entry, 2)) {
        if (auto* mesh = model->GetComponent<engine::render::MeshRenderer>()) mesh->material = owned ? kColorMat : kMonoMat;
    }
}

// Refills the effect list in place: the old children are destroyed and one entry is added for each
// tail in the catalogue, the random one included. The list object itself stays, and with it the
// callbacks attached to it.
void LobbyManager::Create_Effect_List() {
    engine::Engine& e = engine();
    Effect_Objs.clear();
    engine::Object* list = Effect_List.get();
    if (list == nullptr) {
        e.log().Warning("Lobby: no effect list in the scene");
        return;
    }
    for (const auto& ch : list->children()) e.Destroy(ch.get());
    auto* scroll = list->GetComponentInParent<engine::ui::ScrollView>();
    for (Tail_Info& tail : ChaManager::Instance().TailEffects) {
        engine::Object* entry = LobbyTemplates::Of(e).EffectEntry(tail, *list);
        entry->transform().SetLocalScale(glm::vec3(1.0f));
        entry->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, 150.0f));
        entry->SetLayerRecursively(engine::ui::kUiLayer);
        if (auto* drag = entry->GetComponent<engine::ui::DragScrollView>()) {
            if (scroll != nullptr) drag->scrollView = scroll->handleAs<engine::ui::ScrollView>();
        }
        // A pointer into TailEffects, under the same rule as for the characters: the container
        // must not change while entries exist. It has to be set before Paint_Effect_Entry, which
        // reads the atlas name through it.
        entry->AddComponent<Effect_info>()->info = &tail;
        if (tail.Atlas_name != Tail_Info::kNoAtlas) {
            if (auto* s = entry->GetComponent<engine::ui::Sprite>()) {
                s->atlas(std::string(LobbyTemplates::kEffectAtlasFolder) + tail.Atlas_name);
                // The icon starts on this frame of the effect's own atlas. Effects without an
                // atlas skip this and rely on their model.
                s->spriteName("image0000");
            }
        }
        Paint_Effect_Entry(*entry, Selectable(tail));
        Effect_Objs.push_back(entry->handle());
    }
    // Laid out once, after the last entry has been added.
    if (auto* grid = list->GetComponent<engine::ui::Grid>()) grid->Reposition();
}

// Follows the effect in the middle of the list. It can run twice for one entry, when centring
// begins and when it ends, so it must give the same result when repeated.
void LobbyManager::Eff_Check(engine::Object& centered) {
    // The icon that leaves the centre is rewound and stopped. The comparison keeps a repeated call
    // from pausing the entry that is still centred.
    if (engine::Object* previous = On_Eff_Selected.get(); previous != nullptr && previous != &centered) {
        if (auto* anim = previous->GetComponent<engine::ui::SpriteAnimation>()) {
            anim->ResetToBeginning();
            anim->Pause();
        }
    }
    On_Eff_Selected = centered.handle();
    if (auto* anim = centered.GetComponent<engine::ui::SpriteAnimation>()) {
        anim->ResetToBeginning();
        anim->Play();
    }
    const auto* data = centered.GetComponent<Effect_info>();
    if (data == nullptr || data->info == nullptr) return;
    engine::ui::Button* select = Effect_Select_Btn.get();
    // Unlike a character's, the select button of a locked effect stays visible and just turns
    // grey.
    Set_Button_Look(select, Selectable(*data->info), false);
    if (select != nullptr) {
        if (engine::Object* inUse = ChildAt(&select->object(), 0)) {
            // Compared with the entry chosen in the lobby, so after a random choice the mark is on
            // the random entry and not on the effect the rider wears.
            inUse->SetActive(data->info->Tail_ID == ChaManager::Instance().Current_Tail_ID);
        }
    }
    if (engine::Object* panel = Effect_Panel.get()) {
        if (engine::Transform* name = panel->transform().Find("Eff_Name")) {
            if (auto* l = name->object().GetComponent<engine::ui::Label>()) l->term("Effect_" + std::to_string(data->info->Tail_ID));
        }
    }
}

void LobbyManager::Switch_Effect_Panel() {
    Show(Effect_Panel, true);
    Show(Char_Panel, false);
    Show(Char_Image_Panel, false);
    ShowOf(CP_Effect_Btn, false);
    ShowOf(CP_Char_Btn, true);
    StartSequence("SetPosition_Eff_Scroll", SetPosition_Eff_Scroll());
}

engine::Sequence LobbyManager::SetPosition_Eff_Scroll() {
    co_await engine::NextPhysicsStep();
    engine::Object* list = Effect_List.get();
    // Like SetPosition_Cha_Scroll, it waits a step and then centres the entry in use; here that
    // can be the random one.
    if (list == nullptr) co_return;
    auto* centre = list->GetComponent<engine::ui::CenterOnChild>();
    const int current = ChaManager::Instance().Current_Tail_ID;
    for (const auto& h : Effect_Objs) {
        engine::Object* entry = h.get();
        if (entry == nullptr) continue;
        const auto* data = entry->GetComponent<Effect_info>();
        if (data != nullptr && data->info != nullptr && data->info->Tail_ID == current) {
            if (centre != nullptr) centre->CenterOn(*entry);
            break;
        }
    }
}

void LobbyManager::Effect_Select() {
    engine::Engine& e = engine();
    engine::Object* centred = On_Eff_Selected.get();
    const auto* data = centred != nullptr ? centred->GetComponent<Effect_info>() : nullptr;
    // The test is repeated here because the method can also be called by name, without passing
    // through the button's disabled state.
    if (data == nullptr || data->info == nullptr || !Selectable(*data->info)) return;
    const int id = data->info->Tail_ID;
    ChaManager& catalogue = ChaManager::Instance();
    CharacterController* rider = csChar.get();
    // Two ids are in play: the rider gets the concrete effect r, while the catalogue ends up with
    // the random id. The next visit to the page therefore centres the random entry again.
    if (id == ChaManager::kRandomId) {
        const int r = catalogue.Random_Tail_ID(e.Service<engine::Random>());
        if (rider != nullptr) rider->TailEffect_Change(r);
    } else if (rider != nullptr) {
        rider->TailEffect_Change(id);
    }
    // Set after the change: the rider records the concrete effect, the lobby the entry chosen.
    catalogue.Current_Tail_ID = id;
    OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby));
}

// ---- nickname -------------------------------------------------------------------------------------

void LobbyManager::Submit_Nick(const std::string& text) {
    // Length is counted in UTF-16 units, not bytes: a Hangul syllable is 1 unit though 3 bytes in
    // UTF-8, and most emoji are 2 units.
    const std::size_t units = engine::ui::Utf16Length(text);
    if (units < kNickMin) {
        MsgManager::Instance().Message_On("", Msg_Type::Nick_Error_Min);
        return;
    }
    // Longer than the server takes: the too-long popup (also for 15 and 16 units).
    if (units > kNickMaxSent) {
        MsgManager::Instance().Message_On("", Msg_Type::Nick_Error_Max);
        return;
    }
    // Lengths equal to either limit are sent. The panel stays open until the reply arrives in
    // Execute_Set_Nick.
    NetworkingManager::Instance().Protocol_Set_Nick(text);
}

// ---- the second half's replies ------------------------------------------------------------------

void LobbyManager::Show_ReStart_Panel() { Show(ReStart_Panel, true); }

// Ends the application and does not start it again; without an Application service nothing
// happens.
void LobbyManager::ReStart() {
    if (auto* app = engine().TryService<engine::Application>()) app->Quit();
}

void LobbyManager::On_Click_LoginBonus() { NetworkingManager::Instance().Protocol_Daily_Bonus(); }

void LobbyManager::Show_Gold_Ads() { AdsManager::Instance().Show_Ads(Ad_Type::Double_Gold); }


// Opens the debug page in place of the normal options. On_Click_Back_Btn reverses the two panels,
// and the options button calls it each time, so the menu never opens on this page.
void LobbyManager::On_Click_Debug_Btn() {
    // The gold grant is offered only by a server that grants it; any other would refuse it.
    Show(Gold_Cheat_Btn, NetworkingManager::Instance().Cheats_Allowed());
    Show(Debug_Panel, true);
    Show(Option_Normal, false);
}

void LobbyManager::On_Click_Back_Btn() {
    Show(Debug_Panel, false);
    Show(Option_Normal, true);
}

void LobbyManager::Language_Panel_Off() {
    engine().log().Info("Language_Panel_Off");
    // The panel lies over the options menu, so the state returns to an open menu and the next
    // press of the back key leads to the lobby.
    Lobby_index = 1;
    Show(Language_Panel, false);
}

}  // namespace game

namespace game {

namespace {

namespace rv = reply_values;

// Gives back an object or throws, with the reply's name in front of the reason, as in "Set_Nick
// reply: not an object". The handlers below can look up keys without testing the type again.
nlohmann::json ReadReply(const std::string& Result, const char* reply) {
    std::string why;
    auto j = rv::ParseJson(Result, &why);
    if (!j) throw std::runtime_error(std::string(reply) + " reply: " + why);
    if (!j->is_object()) throw std::runtime_error(std::string(reply) + " reply: not an object");
    return *j;
}

// Throws for a missing or unreadable integer, so a handler that reads all its values first does
// not store half a reply.
int ReadInt(const nlohmann::json& j, std::string_view key, const char* reply) {
    std::string why;
    auto v = rv::JsonInt(j, key, &why);
    if (!v) throw std::runtime_error(std::string(reply) + " reply: " + why);
    return *v;
}

}  // namespace

// The name is taken from the reply and not from what the player typed, so the stored one is what
// the server returned. A reply without it throws and leaves the panel open.
void LobbyManager::Execute_Set_Nick(const std::string& Result) {
    const nlohmann::json reply = ReadReply(Result, "Set_Nick");
    std::string why;
    auto nick = rv::JsonText(reply, "Nick", &why);
    if (!nick) throw std::runtime_error("Set_Nick reply: " + why);
    NetworkingManager::Instance().User().User_nick(*nick);
    if (engine::Object* panel = Nick_Panel.get()) panel->SetActive(false);
}

void LobbyManager::Execute_Gold_Buff(const std::string& Result) {
    const nlohmann::json reply = ReadReply(Result, "Gold_Buff");
    std::string why;
    auto time = rv::JsonDate(reply, "Gold_Time", &why);
    if (!time) throw std::runtime_error("Gold_Buff reply: " + why);
    NetworkingManager::Instance().User().Buff_Time(*time);
    // Run at once, so the display does not wait for the next turn of the Check_Buff sequence.
    Check_Buff_Round();
}

void LobbyManager::Execute_Login_Bonus(const std::string& Result) {
    const nlohmann::json reply = ReadReply(Result, "L_Bonus");
    User_Info& user = NetworkingManager::Instance().User();
    const int gold = ReadInt(reply, "UserGold", "L_Bonus");
    // The text L_Bonus serves twice here, as the key to read and as the reply's name in the error
    // message. Both values are read before either is stored.
    const int bonus = ReadInt(reply, "L_Bonus", "L_Bonus");
    user.User_Gold(gold);
    user.Daily_reward(bonus);
    // Comes after the store, since it draws from the user's gold.
    Refresh_Gold();
    if (engine::Object* panel = L_Bonus_Panel.get()) panel->SetActive(false);
}

}  // namespace game
