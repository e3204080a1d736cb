/*
 * Builds the lobby in code: the LobbyManager object, the canvas with its main row, menus and
 * popups, and the camera of the character preview. BuildLobby creates the manager first and hands
 * it to the builders that need it; they make their objects through the small helpers at the top
 * and leave handles in the manager's fields. Clicks are wired by operation name, or left unwired
 * where the operation is empty or no target is given. The order and names of children matter,
 * since the manager reaches many of them by index or name.
 */
#include "game/lobby/LobbyScene.h"

#include <string>

#include <glm/vec3.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/ui/Action.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Grid.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Tween.h"
#include "engine/ui/Widget.h"
#include "game/lobby/ListScalers.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/LobbyMapView.h"
#include "game/lobby/LobbyTitle.h"
#include "game/progress/Ranker_Data.h"

namespace game {

namespace {

using engine::Object;
using engine::ui::Color;

constexpr const char* kAtlas = "Lobby";
// Text on the light rows and panels (quest and ranking rows, the list backs).
const Color kInk(0.3f, 0.2f, 0.12f, 1.0f);
// Text on the dark menu frames and popups.
const Color kOnDark(1.0f, 0.96f, 0.86f, 1.0f);
constexpr float kW = engine::ui::kCanvasWidth;
constexpr float kH = engine::ui::kCanvasHeight;

// Draw layers of the lobby, between the run's HUD (100) and the run's panels (200).
constexpr int kBackDepth = 110;
// The popups count up from these values: the notice is at 140, credits and language at 150, the
// box flash at 165 and the restart panel at 185. A new depth has to stay below 200 to remain under
// the run's panels.
constexpr int kMainDepth = 120;
constexpr int kMenuDepth = 130;
constexpr int kRevealDepth = 160;
constexpr int kNickDepth = 180;

// Sets the UI layer and the local position in one step. Objects made without it, such as the
// templates and the character list's grid, have to set the layer themselves.
Object* Child(Object& parent, std::string name, glm::vec3 position = {0.0f, 0.0f, 0.0f}) {
    Object* o = parent.CreateChild(std::move(name));
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(position);
    return o;
}

Object* PanelChild(Object& parent, std::string name, int depth, glm::vec3 position = {0.0f, 0.0f, 0.0f}) {
    Object* o = Child(parent, std::move(name), position);
    // The panel's depth is one of the lobby's draw layers; the depths given to sprites and labels
    // are small numbers that order the widgets among themselves.
    o->AddComponent<engine::ui::Panel>()->depth = depth;
    return o;
}

engine::ui::Sprite* AddSprite(Object& o, std::string sprite, float w, float h, int depth = 0,
                              Color color = Color::White()) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->spriteName(std::move(sprite));
    s->atlas(kAtlas);
    s->width = w;
    s->height = h;
    s->depth = depth;
    s->color(color);
    return s;
}

engine::ui::Label* AddLabel(Object& o, std::string term, float w, float h, int fontSize, int depth = 5,
                            engine::ui::Alignment align = engine::ui::Alignment::Center) {
    auto* l = o.AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = depth;
    l->alignment = align;
    // An empty term is skipped, which is how labels filled at run time, such as the gold count or
    // the quest titles, are made.
    if (!term.empty()) l->term(std::move(term));
    return l;
}

// A label child showing a term (or, with `text`, a plain text).
engine::ui::Label* Caption(Object& parent, std::string name, glm::vec3 at, std::string term, float w, float h,
                           int fontSize, int depth = 5) {
    return AddLabel(*Child(parent, std::move(name), at), std::move(term), w, h, fontSize, depth);
}

engine::ui::Button* AddButton(Object& o, std::string sprite, float w, float h, engine::Behaviour* target,
                              std::string operation, int depth = 2) {
    // The name is copied here and moved two lines further down, for normalSprite; moving it
    // already here would leave the button an empty name.
    AddSprite(o, sprite, w, h, depth);
    auto* b = o.AddComponent<engine::ui::Button>();
    b->normalSprite(std::move(sprite));
    // Without a target or with an empty operation the button gets no click. The claim and renew
    // buttons are made that way; their handlers, Clear_Quest and Ads_Quest, take the button itself
    // as an argument.
    if (target != nullptr && !operation.empty()) b->SetOnClick(*target, std::move(operation));
    return b;
}

Object* ButtonChild(Object& parent, std::string name, glm::vec3 at, std::string sprite, float w, float h,
                    LobbyManager& lobby, std::string operation, std::string term = {}, int fontSize = 30) {
    Object* o = Child(parent, std::move(name), at);
    AddButton(*o, std::move(sprite), w, h, &lobby, std::move(operation));
    // The caption's box is 16 narrower and 12 lower than the button, so 260 x 70 leaves 244 x 58.
    // An empty term adds no child at all, which matters where the first child has to be something
    // else, as on the effect page's select button.
    if (!term.empty()) Caption(*o, "Label", {0.0f, 0.0f, 0.0f}, std::move(term), w - 16.0f, h - 12.0f, fontSize, 6);
    return o;
}

// A touch area as large as the canvas with no click handler: it is there to catch touches, so that
// they do not reach what lies under it.
void AddBlocker(Object& o) {
    auto* area = o.AddComponent<engine::ui::TouchArea>();
    area->size = {kW, kH, 0.0f};
}

// The dim is an object of its own under the panel and not a sprite on the panel, because a
// widget's alpha carries to everything below it: at 0.6 the frame and the texts would fade as
// well.
Object* Backdrop(Object& parent, std::string name, float alpha, int depth = 0) {
    Object* dim = Child(parent, std::move(name));
    AddSprite(*dim, "dim", kW, kH, depth, Color(0.0f, 0.0f, 0.0f, alpha));
    AddBlocker(*dim);
    return dim;
}

// The frame of a menu panel with its title.
void MenuFrame(Object& panel, std::string titleTerm) {
    // Centred at y 40 and 1010 high, the frame spans -465 to 545. That leaves the status bar free,
    // which starts at 550 (590 less half of 80), and the main buttons, which end at -508 (-570
    // plus half of 124).
    AddSprite(*Child(panel, "Frame", {0.0f, 40.0f, 0.0f}), "popup_back", 680.0f, 1010.0f, 0);
    Caption(panel, "Title", {0.0f, 500.0f, 0.0f}, std::move(titleTerm), 400.0f, 60.0f, 40)->color(kOnDark);
}

// ---- the parts -----------------------------------------------------------------------------------

void BuildStatus(Object& canvas, LobbyManager& lobby) {
    Object* status = Child(canvas, "Status", {0.0f, 590.0f, 0.0f});
    AddSprite(*status, "popup_back", 700.0f, 80.0f, 0, Color(1.0f, 1.0f, 1.0f, 0.85f));
    AddSprite(*Child(*status, "Gold_Icon", {-170.0f, 0.0f, 0.0f}), "icon_coin", 52.0f, 52.0f, 1);
    // Left-aligned in a box of 200 centred on -30, the number starts at -130, just right of the
    // coin, whose edge is at -144, and grows away from it.
    auto* gold = AddLabel(*Child(*status, "User_Gold", {-30.0f, 0.0f, 0.0f}), "", 200.0f, 56.0f, 36, 2,
                          engine::ui::Alignment::Left);
    gold->text("0");
    lobby.User_Gold = gold->handleAs<engine::ui::Label>();

    // The gold-buff button, under the status bar in the main lobby.
    Object* buff = Child(canvas, "Gold_Buff_Btn", {250.0f, 500.0f, 0.0f});
    AddButton(*buff, "popup_button", 190.0f, 70.0f, &lobby, "Show_Gold_Ads", 1);
    auto* buffText = AddLabel(*Child(*buff, "Buff_Time_Text", {30.0f, 0.0f, 0.0f}), "", 120.0f, 50.0f, 28, 3);
    // The same text Check_Buff_Round shows when no buff runs, so the button already reads right
    // before the first round.
    buffText->text("--:--");
    AddSprite(*Child(*buff, "Icon", {-60.0f, 0.0f, 0.0f}), "icon_goldbuff", 48.0f, 48.0f, 3);
    lobby.Buff_Time_Text = buffText->handleAs<engine::ui::Label>();
}

void BuildMainButtons(Object& root) {
    Object* row = Child(root, "Buttons", {0.0f, -570.0f, 0.0f});
    struct Spec {
        const char* name;
        const char* sprite;
        const char* term;
        float x;
    };
    // The order gives the buttons their child index, 0 for Char up to 6 for Lobby, with Map at 3;
    // a new entry in the middle shifts the ones after it. Box, Map and Lobby share x 0 here, and
    // the last two get their own place afterwards.
    const Spec specs[] = {
        {"Char", "button_character", "Lobby_Btn_Char", -280.0f},
        {"Quest", "button_quest", "Lobby_Btn_Quest", -140.0f},
        {"Box", "button_box", "Lobby_Btn_Box", 0.0f},
        {"Map", "button_thema_next", "", 0.0f},
        {"Rank", "button_ranking", "Lobby_Btn_Rank", 140.0f},
        {"Option", "button_option", "Lobby_Btn_Option", 280.0f},
        {"Lobby", "button_home", "Lobby_Btn_Back", 0.0f},
    };
    for (const Spec& s : specs) {
        Object* b = Child(*row, s.name, {s.x, 0.0f, 0.0f});
        // No click is wired here: the function is not given the manager, so there is no target to
        // name.
        AddButton(*b, s.sprite, 124.0f, 124.0f, nullptr, {});
        // The name is turned into a std::string so that == compares the letters; on two const char
        // pointers it would compare addresses.
        if (std::string(s.name) == "Quest") {
            // The badge: the quest button's first child.
            Object* badge = Child(*b, "Quest_Alarm", {40.0f, 46.0f, 0.0f});
            AddSprite(*badge, "white", 34.0f, 34.0f, 8, Color(0.9f, 0.15f, 0.1f, 1.0f));
            AddLabel(*badge, "", 30.0f, 30.0f, 24, 9)->text("!");
            badge->SetActive(false);
        }
        // Added after the badge, so that on the quest button the badge is child 0 and the label
        // child 1. Map has no term and gets no label.
        if (s.term[0] != '\0') Caption(*b, "Label", {0.0f, -46.0f, 0.0f}, s.term, 112.0f, 28.0f, 19, 7);
    }
    // The menus' back button sits at the top left, over the status bar.
    engine::Transform* back = row->transform().Find("Lobby");
    // Relative to the row at y -570, 1160 comes out at 590, the height of the status bar. The
    // result of Find is used unchecked because the loop above has just made this button.
    back->SetLocalPosition({-290.0f, 1160.0f, 0.0f});
    // The 124 x 124 square shrinks to 110 x 80, the height of the status bar, and its label moves
    // from the lower edge to the middle.
    back->object().GetComponent<engine::ui::Sprite>()->width = 110.0f;
    back->object().GetComponent<engine::ui::Sprite>()->height = 80.0f;
    back->Find("Label")->SetLocalPosition({0.0f, 0.0f, 0.0f});
    // The slot of the theme maps stays empty in this row.
    row->transform().Find("Map")->object().SetActive(false);
}

void BuildCharacterMenu(Object& menus, LobbyManager& lobby) {
    Object* menu = Child(menus, "Menu_Character");
    // The frame gets no title term because the menu has two pages. Each page carries its own
    // Page_Title as a child, so the title comes and goes with its page.
    MenuFrame(*menu, "");

    // The character page.
    Object* imagePanel = Child(*menu, "Char_Image_Panel", {0.0f, 170.0f, 0.0f});
    AddSprite(*imagePanel, "white", 640.0f, 560.0f, 1, Color(0.85f, 0.93f, 1.0f, 1.0f));
    // A sibling of Char_Panel and not its child, so hiding the character page does not hide this
    // background; the two have to be switched separately.
    lobby.Char_Image_Panel = imagePanel->handle();
    Object* charPanel = Child(*menu, "Char_Panel");
    lobby.Char_Panel = charPanel->handle();
    Caption(*charPanel, "Page_Title", {-120.0f, 500.0f, 0.0f}, "Lobby_Tab_Characters", 320.0f, 60.0f, 40)->color(kOnDark);
    Object* menuChar = Child(*charPanel, "Menu_Char", {0.0f, 140.0f, 0.0f});
    lobby.Menu_Char = menuChar->handle();
    auto* name = Caption(*charPanel, "Cha_Name", {0.0f, -170.0f, 0.0f}, "Char_0", 420.0f, 64.0f, 42);
    name->color(kOnDark);
    lobby.Cha_Name = name->handleAs<engine::ui::Label>();
    auto* theme = AddSprite(*Child(*charPanel, "Theme_Image", {-250.0f, -170.0f, 0.0f}), "button_1thema", 90.0f, 90.0f, 3);
    lobby.Theme_Image = theme->handleAs<engine::ui::Sprite>();
    auto* lock = AddSprite(*Child(*charPanel, "Cha_Lock", {250.0f, -170.0f, 0.0f}), "character_lock_in", 80.0f, 80.0f, 3);
    lobby.Cha_Lock = lock->handleAs<engine::ui::Sprite>();
    Object* select = ButtonChild(*charPanel, "Cha_Select_Btn", {0.0f, -310.0f, 0.0f}, "button_green", 280.0f, 100.0f,
                                 lobby, "Change_Character", "Lobby_Select", 36);
    lobby.Cha_Select_Btn = select->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();

    // The template of the character list: a scroll view whose first child centres the entries.
    engine::Engine& e = menus.engine();
    // Kept as a template through Cha_Parent_Pre, for copies to be made from it, and not hung under
    // the menu. The layer is set by hand on it and on its grid, as neither goes through Child.
    Object* pre = e.CreateTemplate("Cha_Scroll");
    pre->SetLayer(engine::ui::kUiLayer);
    auto* view = pre->AddComponent<engine::ui::ScrollView>();
    view->movement = engine::ui::Movement::Horizontal;
    view->viewSize = {640.0f, 480.0f};
    view->momentumAmount = 0.3f;  // a fling carries the list past the nearest entry
    auto* area = pre->AddComponent<engine::ui::TouchArea>();
    area->size = {640.0f, 420.0f, 0.0f};
    Object* grid = pre->CreateChild("Grid");
    grid->SetLayer(engine::ui::kUiLayer);
    grid->transform().SetLocalPosition({0.0f, -90.0f, 0.0f});
    auto* g = grid->AddComponent<engine::ui::Grid>();
    g->arrangement = engine::ui::Arrangement::Horizontal;
    // With cells 230 wide in a view of 640, the centred entry covers -115 to 115 and its
    // neighbours reach out to 345, so the view's edge at 320 cuts them slightly.
    g->cellWidth = 230.0f;
    g->repositionNow = true;
    grid->AddComponent<engine::ui::CenterOnChild>()->springStrength = 10.0f;
    lobby.Cha_Parent_Pre = pre->handle();

    // The effect page.
    Object* effectPanel = Child(*menu, "Effect_Panel");
    lobby.Effect_Panel = effectPanel->handle();
    Caption(*effectPanel, "Page_Title", {-120.0f, 500.0f, 0.0f}, "Lobby_Tab_Effects", 320.0f, 60.0f, 40)->color(kOnDark);
    AddSprite(*Child(*effectPanel, "Effect_Back", {0.0f, 170.0f, 0.0f}), "white", 640.0f, 420.0f, 1,
              Color(0.95f, 0.9f, 1.0f, 1.0f));
    // Unlike the character list, this one is built in place under its page; its entries are not
    // made here.
    Object* effView = Child(*effectPanel, "Effect_Scroll", {0.0f, 170.0f, 0.0f});
    auto* ev = effView->AddComponent<engine::ui::ScrollView>();
    ev->movement = engine::ui::Movement::Horizontal;
    ev->viewSize = {640.0f, 400.0f};
    ev->momentumAmount = 0.3f;
    auto* evArea = effView->AddComponent<engine::ui::TouchArea>();
    evArea->size = {640.0f, 400.0f, 0.0f};
    Object* effList = Child(*effView, "Effect_List");
    auto* eg = effList->AddComponent<engine::ui::Grid>();
    eg->arrangement = engine::ui::Arrangement::Horizontal;
    eg->cellWidth = 220.0f;
    effList->AddComponent<engine::ui::CenterOnChild>()->springStrength = 10.0f;
    lobby.Effect_List = effList->handle();
    Caption(*effectPanel, "Eff_Name", {0.0f, -110.0f, 0.0f}, "Effect_0", 460.0f, 64.0f, 42)->color(kOnDark);
    Object* effSelect = ButtonChild(*effectPanel, "Effect_Select_Btn", {0.0f, -310.0f, 0.0f}, "button_green", 280.0f,
                                    100.0f, lobby, "Effect_Select");
    // Its first child marks the effect in use; the caption comes after.
    Object* inUse = Child(*effSelect, "InUse", {0.0f, 80.0f, 0.0f});
    AddSprite(*inUse, "button_green", 160.0f, 44.0f, 6);
    Caption(*inUse, "Label", {}, "Lobby_InUse", 150.0f, 40.0f, 26, 7);
    Caption(*effSelect, "Label", {}, "Lobby_Select", 260.0f, 90.0f, 36, 6);
    lobby.Effect_Select_Btn = effSelect->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();

    // The tabs: each page shows the button that switches to the other.
    Object* charTab = ButtonChild(*menu, "CP_Char_Btn", {190.0f, 500.0f, 0.0f}, "popup_button", 240.0f, 76.0f, lobby,
                                  "Switch_Char_Panel", "Lobby_Tab_Characters", 26);
    // Both tabs stand at the same spot, so just one should be visible at a time. The manager is
    // given their sprites, not their buttons.
    Object* effTab = ButtonChild(*menu, "CP_Effect_Btn", {190.0f, 500.0f, 0.0f}, "popup_button", 240.0f, 76.0f, lobby,
                                 "Switch_Effect_Panel", "Lobby_Tab_Effects", 26);
    lobby.CP_Char_Btn = charTab->GetComponent<engine::ui::Sprite>()->handleAs<engine::ui::Sprite>();
    lobby.CP_Effect_Btn = effTab->GetComponent<engine::ui::Sprite>()->handleAs<engine::ui::Sprite>();
}

void BuildQuestMenu(Object& menus, LobbyManager& lobby) {
    Object* menu = Child(menus, "Menu_Quest");
    MenuFrame(*menu, "");
    // The daily tab starts with the pressed sprite and the weekly list starts hidden, the same
    // state SetTabs and Refresh_Quest_Panel produce.
    Object* daily = ButtonChild(*menu, "DQuest_Btn", {-150.0f, 480.0f, 0.0f}, "popup_button_in", 260.0f, 80.0f, lobby,
                                "OnClick_Daily_Q_Btn", "QuestPanel_Daily", 30);
    Object* weekly = ButtonChild(*menu, "WQuest_Btn", {150.0f, 480.0f, 0.0f}, "popup_button", 260.0f, 80.0f, lobby,
                                 "OnClick_Weekly_Q_Btn", "QuestPanel_Weekly", 30);
    lobby.DQuest_Btn = daily->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    lobby.WQuest_Btn = weekly->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();

    // Both lists stand in the same place; Refresh_Quest_Panel and Refresh_WQuest_Panel each show
    // one and hide the other.
    auto listOf = [&](const char* name) {
        Object* list = Child(*menu, name, {0.0f, 320.0f, 0.0f});
        auto* grid = list->AddComponent<engine::ui::Grid>();
        grid->arrangement = engine::ui::Arrangement::Vertical;
        grid->cellHeight = 200.0f;
        grid->hideInactive = false;
        return list;
    };
    // Progress bar: a holder at the bar's left end scaled along x, the fill to its right.
    auto bar = [](Object& row, const char* name, glm::vec3 at, bool fill) {
        // A fill 420 wide centred at 210 has its left edge on the holder, so scaling the holder's
        // x keeps that edge still. With the holder at -280, a full bar reaches 140 and a half one
        // -70. The back, 430 wide at -70, spans -285 to 145 and leaves 5 on each side.
        Object* holder = Child(row, name, at);
        if (fill) {
            AddSprite(*Child(*holder, "Fill", {210.0f, 0.0f, 0.0f}), "continue_gauge_front", 420.0f, 26.0f, 3);
        } else {
            AddSprite(*holder, "continue_gauge_back", 430.0f, 34.0f, 2, Color(0.3f, 0.3f, 0.35f, 1.0f));
        }
        return holder;
    };
    Object* dailyList = listOf("Quest_List");
    for (int i = 0; i < 3; ++i) {
        // The trailing numbers are the child indices that the quest panel's helpers and
        // FillQuestRow use, so the children are added in exactly this order and a new one belongs
        // at the end.
        Object* row = Child(*dailyList, "Quest_" + std::to_string(i));
        AddSprite(*row, "popup_button", 640.0f, 180.0f, 1, Color(1.0f, 0.97f, 0.9f, 1.0f));
        auto* title = Caption(*row, "Title", {-70.0f, 40.0f, 0.0f}, "", 470.0f, 60.0f, 30);                 // 0
        title->alignment = engine::ui::Alignment::Left;
        title->color(kInk);
        Caption(*row, "Progress", {-70.0f, -35.0f, 0.0f}, "", 200.0f, 34.0f, 24, 6);                      // 1
        // The name ends in the slot number because SlotFromName reads it back after the first five
        // letters: "Clear1" gives 1. The button doubles as the done mark, child 2, so in the
        // normal view it appears once the target is reached.
        Object* mark = ButtonChild(*row, "Clear" + std::to_string(i), {240.0f, 0.0f, 0.0f}, "button_green",
                                   150.0f, 130.0f, lobby, "", "QuestPanel_Claim", 30);                           // 2
        // With its default depths, 2 for the sprite and 6 for the caption, the button would mix
        // with the reward's icon at 4 and label at 5, which share its place; 8 and 9 lift it above
        // both.
        mark->GetComponent<engine::ui::Sprite>()->depth = 8;
        mark->transform().Find("Label")->object().GetComponent<engine::ui::Label>()->depth = 9;
        Object* hidden = Child(*row, "New", {-300.0f, 70.0f, 0.0f});                                       // 3
        AddSprite(*hidden, "badge_newrecord", 40.0f, 40.0f, 6);
        Caption(*row, "Reward", {265.0f, 30.0f, 0.0f}, "", 110.0f, 44.0f, 30)->color(kInk);                 // 4
        // Shares the claim button's place, so children 2 and 5 should not be shown together;
        // Refresh_Mode turns 2 off in the refresh view. "Renew" has five letters like "Clear",
        // which SlotFromName relies on.
        ButtonChild(*row, "Renew" + std::to_string(i), {240.0f, 0.0f, 0.0f}, "button_restart", 150.0f, 110.0f,
                    lobby, "", "QuestPanel_RefreshAd", 22);                                                        // 5
        bar(*row, "Bar_Back", {-70.0f, -35.0f, 0.0f}, false);                                              // 6
        bar(*row, "Bar", {-280.0f, -35.0f, 0.0f}, true);                                                   // 7
        AddSprite(*Child(*row, "Reward_Icon", {265.0f, -25.0f, 0.0f}), "icon_coin", 44.0f, 44.0f, 4);      // 8
    }
    lobby.Quest_List = dailyList->handle();

    Object* weeklyList = listOf("WQuest_List");
    for (int i = 0; i < 3; ++i) {
        Object* row = Child(*weeklyList, "WQuest_" + std::to_string(i));
        AddSprite(*row, "popup_button", 640.0f, 180.0f, 1, Color(0.92f, 0.95f, 1.0f, 1.0f));
        auto* title = Caption(*row, "Title", {-70.0f, 40.0f, 0.0f}, "", 470.0f, 60.0f, 30);  // 0
        title->alignment = engine::ui::Alignment::Left;
        title->color(kInk);
        Caption(*row, "Progress", {-70.0f, -35.0f, 0.0f}, "", 200.0f, 34.0f, 24, 6);       // 1
        // A plain mark and no button. The weekly row also lacks the daily row's New and Renew
        // children, which is why its reward is child 3 and its bar child 5.
        Object* mark = Child(*row, "Reached", {240.0f, 0.0f, 0.0f});                          // 2
        AddSprite(*mark, "button_green", 110.0f, 110.0f, 8);
        Caption(*row, "Reward", {265.0f, 30.0f, 0.0f}, "", 110.0f, 44.0f, 30)->color(kInk);  // 3
        AddSprite(*Child(*row, "Reward_Icon", {265.0f, -25.0f, 0.0f}), "icon_coin", 44.0f, 44.0f, 4);  // 4
        // Here the bar comes before its back, the other way round from the daily row. The picture
        // is the same, since the fill has depth 3 and the back 2, but the indices are not.
        bar(*row, "Bar", {-280.0f, -35.0f, 0.0f}, true);                                    // 5
        bar(*row, "Bar_Back", {-70.0f, -35.0f, 0.0f}, false);                               // 6
    }
    // Refresh_Mode returns at once while this list is shown, so it has to start hidden for the
    // refresh switch to work on the daily rows.
    weeklyList->SetActive(false);
    lobby.WQuest_List = weeklyList->handle();

    // The refresh view's switch, with the time until the next refresh is allowed.
    Object* rq = ButtonChild(*menu, "Rq_Btn", {170.0f, -400.0f, 0.0f}, "button_restart", 260.0f, 90.0f, lobby,
                             "Refresh_Mode", "QuestPanel_Refresh", 30);
    lobby.Rq_Btn = rq->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    // Left empty: Check_Buff_Round writes the time each second and hides the label when none is
    // left.
    auto* rqTime = Caption(*menu, "Rq_Time_Text", {-120.0f, -400.0f, 0.0f}, "", 220.0f, 50.0f, 30);
    lobby.Rq_Time_Text = rqTime->handleAs<engine::ui::Label>();
}

void BuildBoxMenu(Object& menus, LobbyManager& lobby) {
    Object* menu = Child(menus, "Menu_Box");
    MenuFrame(*menu, "Box_Title");
    Object* glow = Child(*menu, "Box_Back_Effect", {0.0f, 160.0f, 0.0f});
    AddSprite(*glow, "white", 520.0f, 520.0f, 1, Color(1.0f, 0.95f, 0.6f, 0.45f));
    glow->SetActive(false);
    lobby.Box_Back_Effect = glow->handle();
    auto* back = AddSprite(*Child(*menu, "Box_Back", {0.0f, 140.0f, 0.0f}), "box_box", 420.0f, 420.0f, 2,
                           Color(0.75f, 0.6f, 0.4f, 0.6f));
    lobby.Box_Back = back->handleAs<engine::ui::Sprite>();
    auto* image = AddSprite(*Child(*menu, "Box_Image", {0.0f, 100.0f, 0.0f}), "box_box", 300.0f, 300.0f, 3);
    lobby.Box_Image = image->handleAs<engine::ui::Sprite>();
    Object* sparkle = Child(*menu, "Box_Effect", {120.0f, 260.0f, 0.0f});
    AddSprite(*sparkle, "image0000", 60.0f, 60.0f, 4, Color(1.0f, 0.9f, 0.3f, 1.0f));
    lobby.Box_Effect = sparkle->handle();

    Object* buy = Child(*menu, "Box_Buy_Btn", {0.0f, -300.0f, 0.0f});
    AddButton(*buy, "button_green", 320.0f, 120.0f, &lobby, "On_Click_Buy_Box");
    AddSprite(*Child(*buy, "Gold_Icon", {-100.0f, -22.0f, 0.0f}), "icon_coin", 40.0f, 40.0f, 4);       // 0
    Caption(*buy, "Price", {10.0f, -22.0f, 0.0f}, "Box_Price", 180.0f, 40.0f, 26, 5);                    // 1
    Caption(*buy, "Label", {0.0f, 24.0f, 0.0f}, "Box_Buy", 280.0f, 46.0f, 34, 5);
    lobby.Box_Buy_Btn = buy->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    // Takes the same place as the buy button and starts hidden, so the two are meant to be shown
    // in turn.
    Object* open = ButtonChild(*menu, "Open_Btn", {0.0f, -300.0f, 0.0f}, "button_green", 320.0f, 120.0f, lobby,
                               "On_Click_Open_Box", "Box_Open", 34);
    // ButtonChild centres the caption; it is moved up by 18 to make room for the count at -30.
    open->transform().Find("Label")->SetLocalPosition({0.0f, 18.0f, 0.0f});
    Caption(*open, "Box_Count_Lbl", {0.0f, -30.0f, 0.0f}, "", 200.0f, 36.0f, 26, 6);
    open->SetActive(false);
    lobby.Open_Btn = open->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();

    // The reveal: over the whole lobby but popups, the content over the box; a tap anywhere closes it.
    // It belongs to the box menu, so leaving the menu takes it away.
    Object* block = PanelChild(*menu, "Box_Block", kRevealDepth);
    // The dim is a child: a widget's alpha would carry to everything under its object.
    AddSprite(*Child(*block, "Dim"), "dim", kW, kH, 0, Color(0.0f, 0.0f, 0.0f, 0.3f));
    auto* blockArea = block->AddComponent<engine::ui::TouchArea>();
    blockArea->size = {kW, kH, 0.0f};
    // A handle is captured and not the pointer, so a tap after the manager is gone finds null and
    // does nothing.
    blockArea->onClick = [h = lobby.handleAs<LobbyManager>()] {
        if (LobbyManager* l = h.get()) l->OnClick_Box_Block();
    };
    Object* content = Child(*block, "New_Cha_Parent", {0.0f, 120.0f, 0.0f});
    lobby.New_Cha_Parent = content->handle();
    Caption(*block, "Reveal_Text", {0.0f, -110.0f, 0.0f}, "Box_New", 600.0f, 80.0f, 56, 6);
    Caption(*block, "Reveal_Name", {0.0f, -180.0f, 0.0f}, "", 600.0f, 64.0f, 42, 6);
    Caption(*block, "Tap_To_Close", {0.0f, -430.0f, 0.0f}, "Box_TapToClose", 500.0f, 50.0f, 32, 6);
    block->SetActive(false);
    lobby.Box_Block = block->handle();

    Object* flash = PanelChild(*menu, "Box_Flash_Effect", kRevealDepth + 5, {0.0f, 140.0f, 0.0f});
    AddSprite(*flash, "white", 600.0f, 600.0f, 0);
    auto* fade = flash->AddComponent<engine::ui::TweenAlpha>();
    fade->from = 1.0f;
    fade->to = 0.0f;
    fade->duration = 0.6f;
    auto* grow = flash->AddComponent<engine::ui::TweenScale>();
    // From 0.4 to 1.6 the 600 square grows from 240 to 960 while its alpha falls from 1 to 0 in
    // the same 0.6 seconds, so it has faded out when it is largest.
    grow->from = glm::vec3(0.4f);
    grow->to = glm::vec3(1.6f);
    grow->duration = 0.6f;
    // Both tweens are switched off as well as the object, so activating the object alone does not
    // play them; they have to be enabled too.
    fade->SetEnabled(false);
    grow->SetEnabled(false);
    flash->SetActive(false);
    lobby.Box_Flash_Effect = flash->handle();
}

// One ranking row: Ranker_Data finds its widgets by these names.
Object* RankRow(Object& parent, std::string name, glm::vec3 at, Color back) {
    Object* row = Child(parent, std::move(name), at);
    AddSprite(*row, "popup_button", 620.0f, 84.0f, 1, back);
    AddLabel(*Child(*row, "Rank", {-260.0f, 0.0f, 0.0f}), "", 80.0f, 50.0f, 30, 3)->color(kInk);
    AddSprite(*Child(*row, "Char_Image", {-190.0f, 0.0f, 0.0f}), "portrait_random", 64.0f, 64.0f, 3);
    AddSprite(*Child(*row, "Auth_Image", {-140.0f, -20.0f, 0.0f}), "ranking_social_guest", 30.0f, 30.0f, 4);
    AddSprite(*Child(*row, "Top_Score", {-230.0f, 28.0f, 0.0f}), "badge_newrecord", 40.0f, 28.0f, 4);
    auto* nick = AddLabel(*Child(*row, "Nick", {-20.0f, 0.0f, 0.0f}), "", 220.0f, 50.0f, 28, 3);
    nick->alignment = engine::ui::Alignment::Left;
    nick->color(kInk);
    AddLabel(*Child(*row, "Score", {200.0f, 0.0f, 0.0f}), "", 200.0f, 50.0f, 28, 3)->color(kInk);
    // The verified mark: shown for an entry whose run the server played again.
    Object* verified = Child(*row, "Verified_Mark", {276.0f, 24.0f, 0.0f});
    AddSprite(*verified, std::string(Ranker_Data::kVerifiedSprite), 30.0f, 30.0f, 4);
    verified->SetActive(false);
    // Added last, when the children it looks up by name are all there. The same row serves the
    // list and the player's own place, which differ in name, position and back colour.
    row->AddComponent<Ranker_Data>();
    return row;
}

void BuildRankMenu(Object& menus, LobbyManager& lobby) {
    Object* menu = Child(menus, "Menu_Rank");
    MenuFrame(*menu, "Rank_Title");
    // The badge of theme 1, as ThemeBadge spells it; Rank_Next, Rank_Prev and Fill_Ranking write
    // the later ones.
    auto* theme = AddSprite(*Child(*menu, "Rank_Theme_Image", {0.0f, 410.0f, 0.0f}), "button_1thema", 90.0f, 90.0f, 3);
    lobby.Rank_Theme_Image = theme->handleAs<engine::ui::Sprite>();
    ButtonChild(*menu, "Rank_Prev_Btn", {-130.0f, 410.0f, 0.0f}, "button_thema_prev", 80.0f, 80.0f, lobby, "Rank_Prev");
    ButtonChild(*menu, "Rank_Next_Btn", {130.0f, 410.0f, 0.0f}, "button_thema_next", 80.0f, 80.0f, lobby, "Rank_Next");
    // The two images share one place and show the mode. "All" starts visible and "Friends" hidden,
    // and Switch_Friends_Ranking swaps them.
    Object* all = Child(*menu, "Ranking_All_Img", {-230.0f, 410.0f, 0.0f});
    AddSprite(*all, "popup_button_in", 150.0f, 60.0f, 3);
    Caption(*all, "Label", {}, "Rank_All", 140.0f, 50.0f, 24, 5);
    Object* friends = Child(*menu, "Ranking_Friends_Img", {-230.0f, 410.0f, 0.0f});
    AddSprite(*friends, "popup_button_in", 150.0f, 60.0f, 3);
    Caption(*friends, "Label", {}, "Rank_Friends", 140.0f, 50.0f, 24, 5);
    friends->SetActive(false);
    lobby.Ranking_All_Img = all->handle();
    lobby.Ranking_Friends_Img = friends->handle();
    ButtonChild(*menu, "Rank_Friends_Btn", {240.0f, 410.0f, 0.0f}, "popup_button", 150.0f, 60.0f, lobby,
                "Switch_Friends_Ranking", "Rank_Friends", 24);

    Object* view = Child(*menu, "Ranking_View", {0.0f, 20.0f, 0.0f});
    auto* sv = view->AddComponent<engine::ui::ScrollView>();
    sv->movement = engine::ui::Movement::Vertical;
    sv->viewSize = {640.0f, 620.0f};
    sv->restrictWithinBounds = true;
    sv->momentumAmount = 0.3f;
    view->AddComponent<engine::ui::TouchArea>()->size = {640.0f, 620.0f, 0.0f};
    // Must stay the first child of the view, because Fill_Ranking takes child 0 as the holder of
    // the rows. Rows of 84 in cells of 92 leave gaps of 8, and the view of 620 has room for
    // between six and seven.
    Object* rows = Child(*view, "Rows", {0.0f, 265.0f, 0.0f});
    auto* grid = rows->AddComponent<engine::ui::Grid>();
    grid->arrangement = engine::ui::Arrangement::Vertical;
    grid->cellHeight = 92.0f;
    grid->hideInactive = false;
    // The pool that Fill_Ranking draws on: kRankingRows is the longest list that can be shown. The
    // rows start hidden, so no empty ones are seen before the first reply.
    for (int i = 0; i < LobbyManager::kRankingRows; ++i) {
        Object* row = RankRow(*rows, "Rank_Row_" + std::to_string(i), {}, Color(0.95f, 0.95f, 1.0f, 1.0f));
        row->AddComponent<engine::ui::DragScrollView>();
        row->SetActive(false);
    }
    lobby.Ranking_View = view->handle();
    // Outside the scroll view, so the player's own place stays put while the list moves.
    Object* mine = RankRow(*menu, "MyRankingObj", {0.0f, -340.0f, 0.0f}, Color(1.0f, 0.9f, 0.55f, 1.0f));
    lobby.MyRankingObj = mine->handle();
    ButtonChild(*menu, "Btn_Leaderboards", {-215.0f, -430.0f, 0.0f}, "popup_button", 200.0f, 70.0f, lobby,
                "OnClick_Social_Ranking", "Rank_Leaderboards", 24);
    ButtonChild(*menu, "Btn_Achievements", {0.0f, -430.0f, 0.0f}, "popup_button", 200.0f, 70.0f, lobby,
                "OnClick_Social_Ache", "Rank_Achievements", 24);
    ButtonChild(*menu, "Btn_Friends", {215.0f, -430.0f, 0.0f}, "popup_button", 200.0f, 70.0f, lobby,
                "OnClick_Social_Friends", "Rank_Friends", 24);
}

void BuildOptionMenu(Object& menus, LobbyManager& lobby) {
    Object* menu = Child(menus, "Menu_Option");
    MenuFrame(*menu, "Opt_Title");
    // The ordinary options hang under one object and the debug page under another, so each can be
    // switched as a whole.
    Object* normal = Child(*menu, "Option_Normal");
    lobby.Option_Normal = normal->handle();
    // Sound and music: the buttons' sprites show the switch.
    Object* sound = ButtonChild(*normal, "Opt_Sound_Btn", {-150.0f, 380.0f, 0.0f}, "button_sound_on", 110.0f, 110.0f,
                                lobby, "Switch_Sound");
    Caption(*normal, "Sound_Label", {-150.0f, 300.0f, 0.0f}, "Opt_Sound", 200.0f, 40.0f, 26)->color(kOnDark);
    Object* bgm = ButtonChild(*normal, "Opt_Bgm_Btn", {150.0f, 380.0f, 0.0f}, "button_BGM_on", 110.0f, 110.0f, lobby,
                              "Switch_BGM");
    Caption(*normal, "Bgm_Label", {150.0f, 300.0f, 0.0f}, "Opt_Music", 200.0f, 40.0f, 26)->color(kOnDark);
    lobby.Opt_Sound_Btn = sound->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    lobby.Opt_Bgm_Btn = bgm->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    // Drag sensitivity 0.5 to 1.5.
    Caption(*normal, "Sens_Label", {0.0f, 240.0f, 0.0f}, "Opt_Sensitivity", 400.0f, 40.0f, 26)->color(kOnDark);
    Object* sens = Child(*normal, "Sens_Slider", {0.0f, 190.0f, 0.0f});
    AddSprite(*sens, "continue_gauge_back", 420.0f, 30.0f, 2);
    auto* slider = sens->AddComponent<engine::ui::Slider>();
    Object* thumb = Child(*sens, "Thumb");
    AddSprite(*thumb, "icon_coin", 50.0f, 50.0f, 4);
    slider->thumb = thumb->handle();
    // Wired by name like the buttons. On_Sens_Change takes no value from the event but reads the
    // slider through Sens_Slider, so without that field a change would not be stored.
    slider->onChange.push_back(engine::ui::EventAction::Method(lobby, "On_Sens_Change"));
    lobby.Sens_Slider = slider->handleAs<engine::ui::Slider>();
    // Double jump and the crash probe: lit or dimmed, not stored.
    Object* dj = ButtonChild(*normal, "Option_DoubleJumpOnOffBtn", {-150.0f, 100.0f, 0.0f}, "popup_button", 260.0f,
                             70.0f, lobby, "");
    // The caption is made by hand and not by ButtonChild, because DoubleJumpOnOff needs a handle
    // to recolour it together with the sprite.
    auto* djText = Caption(*dj, "Label", {}, "Opt_DoubleJump", 240.0f, 56.0f, 26, 6);
    lobby.Option_DoubleJumpOnOffBtn = dj->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    lobby.doubleJumpOnOffBtn = dj->GetComponent<engine::ui::Sprite>()->handleAs<engine::ui::Sprite>();
    lobby.doubleJumpOnOffText = djText->handleAs<engine::ui::Label>();
    Object* probe = ButtonChild(*normal, "Opt_Collider_Btn", {150.0f, 100.0f, 0.0f}, "popup_button", 260.0f, 70.0f,
                                lobby, "PlayerColliderConfig");
    auto* probeText = Caption(*probe, "Label", {}, "Opt_Collider", 240.0f, 56.0f, 26, 6);
    // The same grey as kOffColor, which PlayerColliderConfig gives while the probe is in use, so
    // the button starts with that look.
    probe->GetComponent<engine::ui::Sprite>()->color(Color(120.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f));
    probeText->color(Color(120.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f));
    lobby.inviBtn = probe->GetComponent<engine::ui::Sprite>()->handleAs<engine::ui::Sprite>();
    lobby.inviLabel = probeText->handleAs<engine::ui::Label>();
    // Language, sign-in, the rest.
    ButtonChild(*normal, "Btn_Language", {0.0f, 10.0f, 0.0f}, "popup_button", 400.0f, 70.0f, lobby,
                "Language_Panel_On", "Opt_Language", 28);
    Object* google = Child(*normal, "Google_Auth_Btn", {-150.0f, -80.0f, 0.0f});
    AddButton(*google, "popup_button", 260.0f, 70.0f, nullptr, {});
    // The label is added before the icon because SetFirstLabel writes to child 0. "Sign in" stands
    // until Check_Login writes the text that fits; the Facebook button below follows the same
    // order.
    auto* gl = Caption(*google, "Label", {30.0f, 0.0f, 0.0f}, "Opt_SignIn", 180.0f, 50.0f, 24, 6);
    gl->text("Sign in");
    AddSprite(*Child(*google, "Icon", {-95.0f, 0.0f, 0.0f}), "ranking_social_gp", 44.0f, 44.0f, 6);
    lobby.Google_Auth_Btn = google->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    Object* fb = Child(*normal, "FB_Auth_Btn", {150.0f, -80.0f, 0.0f});
    AddButton(*fb, "popup_button", 260.0f, 70.0f, nullptr, {});
    auto* fl = Caption(*fb, "Label", {30.0f, 0.0f, 0.0f}, "Opt_SignIn", 180.0f, 50.0f, 24, 6);
    fl->text("Sign in");
    AddSprite(*Child(*fb, "Icon", {-95.0f, 0.0f, 0.0f}), "ranking_social_f", 44.0f, 44.0f, 6);
    lobby.FB_Auth_Btn = fb->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    Object* apple = Child(*normal, "Apple_Auth_Btn", {0.0f, -80.0f, 0.0f});
    AddButton(*apple, "popup_button", 260.0f, 70.0f, nullptr, {});
    AddSprite(*Child(*apple, "Icon", {-95.0f, 0.0f, 0.0f}), "ranking_social_a", 44.0f, 44.0f, 6);
    lobby.Apple_Auth_Btn = apple->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
    ButtonChild(*normal, "Btn_Tutorial", {-150.0f, -170.0f, 0.0f}, "popup_button", 260.0f, 70.0f, lobby,
                "OnClick_Tutorial_Btn", "Lobby_Tutorial", 26);
    ButtonChild(*normal, "Btn_Credit", {150.0f, -170.0f, 0.0f}, "popup_button", 260.0f, 70.0f, lobby, "OnClick_Credit",
                "Lobby_Credits", 26);
    ButtonChild(*normal, "Btn_Other_Games", {-150.0f, -260.0f, 0.0f}, "popup_button", 260.0f, 70.0f, lobby,
                "OnClick_Other_Games", "Opt_OtherGames", 26);
    ButtonChild(*normal, "Btn_Debug", {150.0f, -260.0f, 0.0f}, "button_grey", 260.0f, 70.0f, lobby, "On_Click_Debug_Btn",
                "Opt_Debug", 26);
    Object* debug = Child(*menu, "Debug_Panel");
    Object* grant = ButtonChild(*debug, "Btn_Gold_Cheat", {0.0f, 250.0f, 0.0f}, "button_green", 400.0f, 100.0f, lobby,
                                "Gold_Cheat", "Option_Gold_Cheat", 34);
    // Hidden by itself as well as by its page, so opening the debug page is not enough to show it;
    // it has to be switched on through Gold_Cheat_Btn.
    grant->SetActive(false);
    lobby.Gold_Cheat_Btn = grant->handle();
    ButtonChild(*debug, "Btn_Debug_Back", {0.0f, 110.0f, 0.0f}, "button_grey", 400.0f, 100.0f, lobby,
                "On_Click_Back_Btn", "Lobby_Btn_Back", 34);
    debug->SetActive(false);
    lobby.Debug_Panel = debug->handle();
    // Hung under the menu and not under Option_Normal, so it does not go away with the ordinary
    // options.
    Object* back = ButtonChild(*menu, "Option_Back_Button", {0.0f, -380.0f, 0.0f}, "button_red", 300.0f, 90.0f, lobby,
                               "", "Lobby_Btn_Back", 32);
    lobby.Option_Back_Button = back->GetComponent<engine::ui::Button>()->handleAs<engine::ui::Button>();
}

void BuildNickPanel(Object& canvas, LobbyManager& lobby) {
    Object* panel = PanelChild(canvas, LobbyManager::kNickPanelName, kNickDepth);
    Backdrop(*panel, "Dim", 0.6f);
    AddSprite(*Child(*panel, "Frame", {0.0f, 80.0f, 0.0f}), "popup_back", 620.0f, 480.0f, 1);
    Caption(*panel, "Title", {0.0f, 250.0f, 0.0f}, "Nick_Title", 560.0f, 70.0f, 42)->color(kOnDark);
    Caption(*panel, "Hint", {0.0f, 180.0f, 0.0f}, "Nick_Hint", 560.0f, 44.0f, 28)->color(kOnDark);
    Object* field = Child(*panel, "Nick_Input", {0.0f, 80.0f, 0.0f});
    AddSprite(*field, "white", 520.0f, 96.0f, 3);
    auto* shown = AddLabel(*field, "", 490.0f, 80.0f, 40, 4);
    shown->color(Color(0.1f, 0.1f, 0.15f, 1.0f));
    auto* input = field->AddComponent<engine::ui::TextInput>();
    input->label = shown->handleAs<engine::ui::Label>();
    // Room to type past the limit, so that a too-long name gets its message instead of being cut.
    input->characterLimit = 32;
    lobby.Nick_Input = input->handleAs<engine::ui::TextInput>();
    Object* submit = Child(*panel, "Nick_Submit_Btn", {0.0f, -60.0f, 0.0f});
    AddButton(*submit, "button_green", 260.0f, 96.0f, nullptr, {}, 3);
    Caption(*submit, "Label", {}, "Nick_Submit", 240.0f, 80.0f, 36, 6);
    // The button does not read the name itself: it calls the input's own Submit, so whatever is
    // tied to submitting runs for the button too. The handle covers an input that is already gone.
    submit->GetComponent<engine::ui::Button>()->SetOnClick([h = input->handleAs<engine::ui::TextInput>()] {
        if (engine::ui::TextInput* in = h.get()) in->Submit();
    });
}

void BuildSmallPanels(Object& canvas, LobbyManager& lobby) {
    // The lobby's notice, closed by its child "Button".
    Object* message = PanelChild(canvas, "Message", kMenuDepth + 10);
    AddSprite(*Child(*message, "Frame"), "popup_back", 560.0f, 300.0f, 0);
    Caption(*message, "Text", {0.0f, 50.0f, 0.0f}, "Lobby_Message", 500.0f, 140.0f, 30)->color(kOnDark);
    // The close button gets no target here and no handle is kept, so it has to be found by its
    // name under "Message".
    Object* close = Child(*message, "Button", {0.0f, -90.0f, 0.0f});
    AddButton(*close, "button_green", 200.0f, 76.0f, nullptr, {}, 2);
    Caption(*close, "Label", {}, "Lobby_Message_Close", 180.0f, 60.0f, 30, 6);

    Object* credit = PanelChild(canvas, "Credit_Panel", kMenuDepth + 20);
    Backdrop(*credit, "Dim", 0.5f);
    AddSprite(*Child(*credit, "Frame"), "popup_back", 600.0f, 600.0f, 1);
    Caption(*credit, "Title", {0.0f, 240.0f, 0.0f}, "Lobby_Credits", 500.0f, 60.0f, 40)->color(kOnDark);
    Caption(*credit, "Text", {0.0f, 20.0f, 0.0f}, "Credits_Text", 520.0f, 320.0f, 28)->color(kOnDark);
    // Uses the same operation as the credits button in the options, so OnClick_Credit has to serve
    // for opening and for closing.
    ButtonChild(*credit, "Credit_Close", {0.0f, -220.0f, 0.0f}, "button_green", 200.0f, 76.0f, lobby, "OnClick_Credit",
                "Lobby_Message_Close", 30);
    credit->SetActive(false);
    lobby.Credit_Panel = credit->handle();

    // The language list: one button per language of the terms, made at the lobby's start.
    Object* language = PanelChild(canvas, "Language_Panel", kMenuDepth + 20);
    Backdrop(*language, "Dim", 0.5f);
    AddSprite(*Child(*language, "Frame"), "popup_back", 560.0f, 520.0f, 1);
    Caption(*language, "Title", {0.0f, 200.0f, 0.0f}, "Opt_Language", 500.0f, 60.0f, 40)->color(kOnDark);
    Object* lanView = Child(*language, "Language_Scroll", {0.0f, 40.0f, 0.0f});
    auto* lsv = lanView->AddComponent<engine::ui::ScrollView>();
    lsv->movement = engine::ui::Movement::Vertical;
    lsv->viewSize = {480.0f, 260.0f};
    // Left empty: Build_Language_List fills it with copies of Lan_Button and has its grid lay them
    // out, 90 apart.
    Object* lanList = Child(*lanView, "Language_List", {0.0f, 90.0f, 0.0f});
    auto* lgrid = lanList->AddComponent<engine::ui::Grid>();
    lgrid->arrangement = engine::ui::Arrangement::Vertical;
    lgrid->cellHeight = 90.0f;
    // The language nearest the middle of the list stands out as it scrolls by.
    auto* scaler = lanList->AddComponent<UIScaleOnCenter>();
    scaler->scaleIncreaseBy = glm::vec3(0.12f, 0.12f, 0.0f);
    lobby.Language_List = lanList->handle();
    // The template's first child must be the label, since Build_Language_List gives the language's
    // term to child 0. The click is set on each copy and not here, as each needs its own language.
    engine::Object* lanButton = canvas.engine().CreateTemplate("Lan_Button");
    lanButton->SetLayer(engine::ui::kUiLayer);
    AddButton(*lanButton, "popup_button", 400.0f, 76.0f, nullptr, {});
    Caption(*lanButton, "Label", {}, "", 380.0f, 60.0f, 30, 6);
    lanButton->AddComponent<engine::ui::DragScrollView>();
    lobby.Lan_Button = lanButton->handle();
    ButtonChild(*language, "Language_Close", {0.0f, -190.0f, 0.0f}, "button_green", 200.0f, 70.0f, lobby,
                "Language_Panel_Off", "Lobby_Message_Close", 28);
    language->SetActive(false);
    lobby.Language_Panel = language->handle();

    Object* restart = PanelChild(canvas, "ReStart_Panel", kNickDepth + 5);
    Backdrop(*restart, "Dim", 0.6f);
    AddSprite(*Child(*restart, "Frame"), "popup_back", 560.0f, 360.0f, 1);
    Caption(*restart, "Text", {0.0f, 60.0f, 0.0f}, "Restart_Message", 500.0f, 140.0f, 30)->color(kOnDark);
    ButtonChild(*restart, "ReStart_Btn", {0.0f, -100.0f, 0.0f}, "button_green", 240.0f, 84.0f, lobby, "ReStart",
                "Restart_Button", 30);
    restart->SetActive(false);
    lobby.ReStart_Panel = restart->handle();
}

}  // namespace

engine::Object* BuildLobby(engine::Scene& scene) {
    // The manager comes first because the builders below wire clicks to it and write into its
    // fields. It is an object apart from the canvas, so switching the canvas off does not switch
    // the manager off.
    engine::Object* manager = scene.CreateObject(LobbyManager::kObjectName);
    auto* lobby = manager->AddComponent<LobbyManager>();

    engine::Object* canvas = scene.CreateObject(LobbyManager::kCanvasName);
    canvas->SetLayer(engine::ui::kUiLayer);
    lobby->Lobby_Canvas = canvas->handle();

    // The backdrop behind an open menu, the main row and status, the menus over them.
    Object* back = PanelChild(*canvas, "Lobby_Back", kBackDepth);
    AddSprite(*back, "dim", kW, kH, 0, Color(0.05f, 0.08f, 0.15f, 0.55f));
    AddBlocker(*back);
    // Has to start inactive: its blocker spans the canvas and would keep touches from the lobby
    // with no menu open.
    back->SetActive(false);
    lobby->Lobby_Back = back->handle();

    Object* main = PanelChild(*canvas, "Lobby_Main", kMainDepth);
    // The lobby's own prompt: a ring round the rider, blinking with the run's "tap to start".
    Object* prompt = Child(*main, LobbyManager::kTapToStartName, {0.0f, -310.0f, 0.0f});
    AddSprite(*prompt, "mouse_icon_01", 180.0f, 180.0f, 1, Color(1.0f, 1.0f, 1.0f, 0.7f));
    prompt->SetActive(false);
    lobby->TapToStart_Obj = prompt->handle();
    BuildStatus(*main, *lobby);
    BuildMainButtons(*main);
    // Comes after BuildMainButtons, which creates the Map button and hides it; PlaceMapButton then
    // gives it its look and place.
    if (engine::Transform* row = main->transform().Find("Buttons")) PlaceMapButton(row->object());

    Object* menus = PanelChild(*canvas, "Menus", kMenuDepth);
    // The order of these calls gives each menu its child index. It is not the order of the button
    // row: there Rank is 4 and Option 5, here Option is 4 and Rank 5, so a button's index cannot
    // be used as a menu's without a mapping.
    BuildCharacterMenu(*menus, *lobby);  // 0
    BuildQuestMenu(*menus, *lobby);      // 1
    BuildBoxMenu(*menus, *lobby);  // 2
    BuildMapMenu(*menus, *lobby, scene);  // 3
    BuildOptionMenu(*menus, *lobby);     // 4
    BuildRankMenu(*menus, *lobby);       // 5

    // These panels hang from the canvas and not from "Menus", so they do not depend on which menu
    // is open.
    BuildSmallPanels(*canvas, *lobby);
    BuildLoginBonusPanel(*canvas, *lobby);
    BuildNickPanel(*canvas, *lobby);
    BuildLobbyTitle(*canvas);

    // The character preview's camera: on only while the characters menu is open.
    Object* camera = scene.CreateObject("Lobby_Camera");
    camera->SetActive(false);
    lobby->Lobby_Camera = camera->handle();
    return manager;
}

}  // namespace game
