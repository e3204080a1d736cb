#pragma once
// The lobby manager: the screen between runs, over the idle strip. It owns the row of main buttons
// and the menu panels they open (characters and tail effects, quests, boxes, rankings, options), the
// lobby's back key, the gold display, the character and effect lists, the box menu and its reveal,
// the quest panel, the nickname panel, and the hand-over to a run (the canvas a run hides and
// EndGame shows again). It answers the replies the protocol client routes to the lobby
// (LobbyHooks) and the shell's calls (LobbyShellHooks).
//
// The scene builder (LobbyScene) makes the named objects and fills the fields marked (scene);
// Start finds the rest by name, in the order of the lobby's start.
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "game/net/LobbyHooks.h"
#include "game/shell/ShellHooks.h"

namespace engine::ui {
class Button;
class Label;
class Slider;
class Sprite;
class TextInput;
}  // namespace engine::ui

namespace game {

class CharacterController;
class Tail_Info;

// The main buttons, by their index among the children of "Buttons".
enum class Main_Btns : int { Char = 0, Quest = 1, Box = 2, Rank = 4, Option = 5, Lobby = 6 };

class LobbyManager : public engine::Cloneable<LobbyManager, engine::Behaviour>,
                     public LobbyHooks,
                     public LobbyShellHooks {
public:
    static constexpr const char* kObjectName = "LobbyManager";
    static constexpr const char* kCanvasName = "Lobby_Canvas";
    static constexpr const char* kTapToStartName = "TapToStart";
    static constexpr const char* kNickPanelName = "Nick_SetPanel";
    // Minutes that must pass between two regular ads, and the runs played before the first.
    static constexpr int kRegularAdMinutes = 4;
    static constexpr int kRegularAdMinPlays = 3;
    // Gold from which the buy-box button is enabled (the server's price of a box).
    static constexpr int kBoxPrice = 300;
    // Nickname lengths in 16-bit text units: shorter is refused, longer than kNickMaxSent is not sent.
    static constexpr std::size_t kNickMin = 2;
    static constexpr std::size_t kNickMaxSent = 14;
    static constexpr std::size_t kNickMaxPopup = 16;
    // The waits of a box reveal.
    static constexpr double kRevealFlashSeconds = 0.65;
    static constexpr double kRevealContentSeconds = 0.1;
    // The size of a revealed character and of a revealed tail, in canvas units per model unit.
    static constexpr float kRevealModelScale = 175.0f;
    static constexpr float kRevealTailScale = 170.0f;
    // Materials of the list models: an owned and a not-owned character.
    static constexpr const char* kColorMat = "Lobby_Color";
    static constexpr const char* kMonoMat = "Lobby_Mono";

    // ---- main buttons and menus ----
    std::vector<engine::Handle<engine::Object>> Lobby_Buttons;  // children of "Buttons"
    std::vector<engine::Handle<engine::Object>> Menu_Panels;    // children of "Menus"
    engine::Handle<engine::Object> Status_Panel;                // "Status"
    engine::Handle<engine::Object> Message_Panel;               // "Message"
    engine::Handle<engine::Object> Quest_List, WQuest_List;     // (scene)
    std::vector<engine::Handle<engine::Object>> Quest_Objs, WQuest_Objs;
    bool Map_Showing = false;
    engine::Handle<engine::Object> Lobby_Camera;  // (scene)
    engine::Handle<engine::Object> Lobby_Canvas;  // (scene)
    engine::Handle<engine::Object> Lobby_Back;    // (scene)
    std::vector<std::string> Off_Btns{"button_character", "button_quest", "button_box"};
    std::vector<engine::Handle<engine::Object>> Character_Objs;
    std::vector<engine::Handle<engine::Object>> Effect_Objs;
    engine::Handle<engine::Object> Move_Manager;  // "TouchControl"
    int Current_Page = 0;
    engine::Handle<engine::Object> Menu_Char;       // (scene)
    engine::Handle<engine::Object> Cha_Parent_Pre;  // (scene) template of the character list
    std::vector<engine::Handle<engine::Object>> Cha_Scroll_Views;
    engine::Handle<engine::ui::Button> FB_Auth_Btn, Google_Auth_Btn, Apple_Auth_Btn;  // (scene)
    engine::Handle<CharacterController> csChar;
    engine::Handle<engine::ui::Button> Option_DoubleJumpOnOffBtn;  // (scene)
    engine::Handle<engine::Object> On_Cha_Object;
    engine::Handle<engine::ui::Sprite> Theme_Image;      // (scene)
    engine::Handle<engine::ui::Button> Cha_Select_Btn;   // (scene)
    engine::Handle<engine::ui::Label> Cha_Name;          // (scene)
    engine::Handle<engine::ui::Button> Option_Back_Button;  // (scene)
    engine::Handle<engine::ui::Label> User_Gold;         // (scene)
    // ---- box menu (scene) ----
    engine::Handle<engine::Object> Box_Effect, New_Cha_Parent;
    engine::Handle<engine::ui::Sprite> Box_Image, Box_Back;
    engine::Handle<engine::ui::Button> Open_Btn, Box_Buy_Btn;
    engine::Handle<engine::ui::Sprite> Cha_Lock;  // (scene)
    engine::Handle<engine::Object> Option_Normal, Debug_Panel;  // (scene)
    engine::Handle<engine::Object> Gold_Cheat_Btn;             // (scene) on the debug page
    engine::Handle<engine::Object> Nick_Panel;                 // "Nick_SetPanel"
    engine::Handle<engine::ui::TextInput> Nick_Input;          // (scene) the panel's text field
    engine::Handle<engine::Object> ReStart_Panel;              // (scene)
    int Current_Rank_Theme_ = 1;
    int Quest_Index = 0;
    engine::Handle<engine::ui::Button> Opt_Sound_Btn, Opt_Bgm_Btn;  // (scene)
    engine::Handle<engine::ui::Label> Buff_Time_Text;  // (scene)
    engine::Handle<engine::Object> Gold_Buff_Btn;     // the parent of Buff_Time_Text
    engine::Handle<engine::Object> TapToStart_Obj;    // "TapToStart"
    bool isRefresh_Mode = false;
    engine::Handle<engine::Object> Quest_Alarm;  // first child of main button 1
    engine::Handle<engine::ui::Label> Rq_Time_Text;  // (scene)
    engine::Handle<engine::ui::Button> Rq_Btn;       // (scene)
    engine::Handle<engine::Object> Effect_Panel;     // (scene)
    engine::Handle<engine::ui::Slider> Sens_Slider;  // (scene)
    engine::Handle<engine::Object> Effect_List;      // (scene) grid of the effect entries
    engine::Handle<engine::Object> Char_Panel, Char_Image_Panel;  // (scene)
    engine::Handle<engine::ui::Sprite> CP_Char_Btn, CP_Effect_Btn;  // (scene)
    engine::Handle<engine::Object> On_Eff_Selected;
    engine::Handle<engine::ui::Button> Effect_Select_Btn;  // (scene)
    engine::Handle<engine::Object> Box_Flash_Effect, Box_Back_Effect, Box_Block;  // (scene)
    engine::Handle<engine::ui::Button> DQuest_Btn, WQuest_Btn;  // (scene)
    // The lobby's back-key state: 0 main lobby, 1 a menu is open, 2 the language panel, -1 quit question.
    int Lobby_index = 0;
    engine::Handle<engine::Object> Credit_Panel;   // (scene)
    engine::Handle<engine::Object> L_Bonus_Panel;  // (scene)
    // Double jump on: a tap during a run jumps again (scene value; the options switch it).
    bool isDoubleJump = true;
    // The rider's crash probe is in use (options).
    bool isUseColl = true;

    // What the last box reply held, for the dump and the reveal ("" until a box is opened).
    std::string lastRevealKind;  // "character", "effect" or "unknown"
    int lastRevealId = 0;
    bool lastRevealNew = false;

    // The single instance: the live one, else a new object "LobbyManager".
    static LobbyManager& Instance();
    // The live instance, or null (a run without a lobby).
    static LobbyManager* Find();

    void Awake() override;
    void Start() override;
    bool CallMethod(std::string_view name) override;

    // ---- lifecycle ----
    engine::Sequence TapToStart_Blink();
    // Shows the lobby canvas (a run has been left).
    void EndGame();
    void Title_Off(engine::Object& title) override;
    // Every lobby receiver the other subsystems call that is not wired to a handler: the quest
    // manager's hooks (by name). Logged at lobby start; empty in a whole game.
    std::vector<std::string> UnassignedHooks() const;

    // ---- menus ----
    void OnClick_Main_Button(int index);
    void On_Click_Android_Back() override;
    void On_Lobby_Buttons();
    void Off_Lobby_Buttons();
    void Switch_Lobby_Buttons(bool on);
    void Message_Close();
    void OnClick_Tutorial_Btn();
    // A tutorial opened from the lobby has ended: back to the main lobby, the run's prompt off.
    void Lobby_Tutorial_Off();
    void OnClick_Credit();
    // Whether a regular full-screen ad may be shown now: no account perk, at least four minutes
    // since the last ad, and more than three runs played.
    bool Check_Regular_Ad();

    // ---- gold ----
    void Refresh_Gold() override;

    // ---- characters and effects ----
    void Create_Character_List();
    void Check2(engine::Object& centered);
    void Switch_Char_Panel();
    engine::Sequence SetPosition_Cha_Scroll();
    void Change_Character();
    void Random_Select();
    void Create_Effect_List();
    void Eff_Check(engine::Object& centered);
    void Switch_Effect_Panel();
    engine::Sequence SetPosition_Eff_Scroll();
    void Effect_Select();
    void OnClick_Effects_Select();

    // ---- boxes ----
    void Refresh_Box_Count() override;
    void On_Click_Buy_Box();
    void On_Click_Open_Box();
    void Execute_Open_Box(const std::string& Result) override;
    engine::Sequence B_Open_Char(int New_Char_id);
    engine::Sequence B_Open_Effect(int New_Effect_Id);
    void OnClick_Box_Block();
    void End_Box_Effect();
    void On_Click_Box_Open();
    // The debug gold grant: sent only while the server grants it (the button is shown only then).
    void Gold_Cheat();
    void Execute_Cheat_Gold(const std::string& Result) override;
    void Refuse_Cheat_Gold() override;
    // An effect the player may put on: owned, or the random entry.
    static bool Selectable(const Tail_Info& tail);
    // The box view at rest: no content, both box sprites "box_box".
    void Reset_Box_View();

    // ---- quest panel ----
    void Refresh_Quest_Panel();
    void Refresh_WQuest_Panel();
    void Refresh_Mode();
    void OnClick_Daily_Q_Btn();
    void OnClick_Weekly_Q_Btn();
    void Clear_Quest(engine::Object& Btn);
    void Ads_Quest(engine::Object& Btn);
    void Quest_Ads_Complete() override;
    void Force_Refresh_Alarm();
    // What the quest replies call: the daily rows, and the weekly ones while that tab is open.
    void Redraw_Quest_Tab();
    // The title of an empty daily slot: "Next : {0}H {1:D2}M" with the hours and minutes of the
    // time left until its next quest (4 hours after clearing), empty below one minute.
    static std::string NextQuestText(common::DateTime clearedDate, common::DateTime serverNow);
    // The lobby timer, one round a second of real time: the quest refresh button and label, the
    // quest badge, the gold-buff label and button.
    engine::Sequence Check_Buff();
    void Check_Buff_Round();
    // The slot number in a clear or refresh control's name (from its sixth character on); -1 when
    // the name carries none.
    static int SlotFromName(std::string_view name);

    // ---- nickname ----
    void Submit_Nick(const std::string& text);
    void Execute_Set_Nick(const std::string& Result) override;

    // ---- replies of the second half of the lobby (ranking, bonuses) ----
    void Set_Rank_Data(const std::string& Result) override;
    void Execute_Friends_Ranking(const std::string& Result) override;
    void Execute_Gold_Buff(const std::string& Result) override;
    void Execute_Login_Bonus(const std::string& Result) override;
    void Show_ReStart_Panel() override;
    int Current_Rank_Theme() const override { return Current_Rank_Theme_; }
    void ReStart();
    void On_Click_LoginBonus();
    // The gold-buff button: a rewarded ad, which sends Gold_Buff when it has paid out.
    void Show_Gold_Ads();
    void DoubleJumpOnOff();
    void Language_Panel_Off();

    // ---- ranking ----
    static constexpr int kRankingRows = 20;
    engine::Handle<engine::Object> Ranking_View;         // (scene) scroll view; its first child holds the rows
    engine::Handle<engine::ui::Sprite> Rank_Theme_Image;  // (scene)
    engine::Handle<engine::Object> MyRankingObj;         // (scene) the user's own row
    bool Ranking_Friends_Mode = false;
    engine::Handle<engine::Object> Ranking_Friends_Img, Ranking_All_Img;  // (scene)
    void Request_Ranking_List();
    void Rank_Next();
    void Rank_Prev();
    void Switch_Friends_Ranking();
    void OnClick_Ranking_Back_Button();
    void OnClick_Social_Ranking();
    void OnClick_Social_Ache();
    // The friends made by friend codes (the account's code, a field for a friend's).
    void OnClick_Social_Friends();
    // "button_<theme>thema".
    static std::string ThemeBadge(int theme);

    // ---- options ----
    static constexpr std::string_view kStoreLink = "market://details?id=com.herdhopper.game";
    engine::Handle<engine::ui::Sprite> doubleJumpOnOffBtn, inviBtn;    // (scene)
    engine::Handle<engine::ui::Label> doubleJumpOnOffText, inviLabel;  // (scene)
    void Btn_Img_Change();
    void Switch_Sound();
    void Switch_BGM();
    void On_Sens_Change();
    void PlayerColliderConfig();
    // The sign-in buttons' label when the kind has no service on this platform or set-up.
    static constexpr const char* kUnavailableLabel = "Unavailable";
    void Check_Login() override;
    void Google_Btn();
    void FB_Btn();
    void OnClick_Other_Games();
    // Shares a screenshot of the lobby (the share feature of the sign-in manager).
    void Execute_Share_ScreenShot();

    // ---- language ----
    // The preference that keeps the chosen language across starts.
    static constexpr std::string_view kLanguagePref = "Language";
    engine::Handle<engine::Object> Language_List;  // (scene) grid of the language buttons
    engine::Handle<engine::Object> Lan_Button;     // (scene) template of one language button
    void Build_Language_List();
    void Language_Panel_On();
    void Change_Language(const std::string& Code);
    // Puts the stored language on (at the lobby's creation).
    void Apply_Stored_Language();
    void On_Click_Debug_Btn();
    void On_Click_Back_Btn();
    engine::Handle<engine::Object> Language_Panel;  // (scene)

    // ---- theme pages (the map view's carousel) ----
    static constexpr const char* kThemeArrowLit = "button_thema_next_in";
    static constexpr const char* kThemeArrow = "button_thema_next";
    static constexpr const char* kThemeArrowBackLit = "button_thema_prev_in";
    static constexpr const char* kThemeArrowBack = "button_thema_prev";
    static constexpr double kThemeLightStep = 0.06;
    static constexpr int kThemeLightSteps = 5;
    static constexpr const char* kThemeLoadScene = "scLoding";
    std::vector<engine::Handle<engine::Object>> Theme_Objs;  // (scene) the theme pages
    bool isLighting = false;
    // Lights the arrow of the page Current_Page towards Direction (-1 left, +1 right).
    void Theme_Light_On(int Direction);
    // Lights the arrow "Next_Left" (-1) or "Next_Right" (+1) of Theme_Objs[Page] for five waits
    // of 0.06 s; any other direction (or a page or arrow that is not there) lights nothing but
    // keeps isLighting set as long.
    engine::Sequence Theme_Btn_Light_On(int Page, int Direction);
    // Loads the scene "scLoding" in place of the current scenes (the theme is not used).
    void OnClick_Theme_Button(int theme);

private:
    bool weeklyTabOpen_ = false;
    void Register();
    // The bound controls of the scene (clicks that need an argument or the manager's own state).
    void BindControls();
    void Set_Button_Look(engine::ui::Button* btn, bool on, bool recolourChildren);
    void Paint_Character_Entry(engine::Object& entry, bool owned);
    void Paint_Effect_Entry(engine::Object& entry, bool owned);
    engine::Object* Character_Grid() const;
    // A box reply that named no catalogue entry: nothing to show, the lists stay as they are.
    engine::Sequence B_Open_Nothing();
    // Fills the ranking rows from a reply's array under `key`.
    void Fill_Ranking(const std::string& Result, const char* key, const char* reply);
};

}  // namespace game
