/*
 * Turns the current state of the lobby into one JSON object for the game's dump. DumpLobby finds
 * the manager and fills the sections menu by menu, from the manager's fields and from the scene
 * objects they point to. The small helpers above it turn an unset or dead handle into a plain
 * false, empty string or null, so a half-built scene can still be dumped. Lists are read from what
 * is painted on screen as well as from the data behind it, so the two can be compared.
 */
#include "game/lobby/LobbyDump.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextInput.h"
#include "game/data/ChaManager.h"
#include "game/data/Cha_Data.h"
#include "game/data/Effect_info.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/LobbyMapView.h"
#include "game/lobby/LobbyTitle.h"

namespace game {

namespace {

// Takes the parents into account: a panel that is switched on inside a hidden canvas counts as not
// live.
bool Live(const engine::Handle<engine::Object>& o) { return o && o->activeInHierarchy(); }

template <class C>
bool LiveOf(const engine::Handle<C>& c) {
    return c && c->object().activeInHierarchy();
}

// Out-of-range indices and dead parents give null, so callers can ask for a child that some rows
// do not have.
engine::Object* Child(const engine::Handle<engine::Object>& o, int i) {
    engine::Object* r = o.get();
    if (r == nullptr || i < 0 || i >= r->transform().childCount()) return nullptr;
    return &r->transform().GetChild(i)->object();
}

// Looks at the child's own switch, not at its parents, unlike Live. The quest rows can therefore
// be read while the quest menu is closed.
bool ChildShown(const engine::Handle<engine::Object>& row, int i) {
    engine::Object* c = Child(row, i);
    return c != nullptr && c->activeSelf();
}

// A missing child, a child without a label and a hidden one all give the same empty string.
std::string ChildText(const engine::Handle<engine::Object>& row, int i) {
    engine::Object* c = Child(row, i);
    const auto* l = c != nullptr ? c->GetComponent<engine::ui::Label>() : nullptr;
    return l != nullptr && c->activeSelf() ? l->text() : std::string();
}

std::string SpriteOf(const engine::Handle<engine::ui::Sprite>& s) { return s ? s->spriteName() : std::string(); }

// A button that does not exist gives null, which keeps it apart from one that is hidden or
// disabled.
nlohmann::json ButtonState(const engine::Handle<engine::ui::Button>& b) {
    if (!b) return nullptr;
    return {{"shown", b->object().activeInHierarchy()}, {"enabled", b->isEnabled()}};
}

// Walks the entry and its descendants with an explicit stack and returns the first mesh's
// material. One is enough, as Paint_Character_Entry gives the meshes below an entry the same
// material.
std::string ModelMaterial(const engine::Object& entry) {
    std::vector<const engine::Object*> stack{&entry};
    while (!stack.empty()) {
        const engine::Object* o = stack.back();
        stack.pop_back();
        if (const auto* mesh = o->GetComponent<engine::render::MeshRenderer>()) return mesh->material;
        for (const auto& ch : o->children()) stack.push_back(ch.get());
    }
    return "";
}

// Daily and weekly rows order their children differently, hence the indices: the reward is child 4
// in a daily row and 3 in a weekly one, the bar is 7 or 5. Child 5 is thus the refresh control of
// a daily row but the bar of a weekly one.
nlohmann::json Rows(const std::vector<engine::Handle<engine::Object>>& rows, bool daily) {
    nlohmann::json out = nlohmann::json::array();
    const int reward = daily ? 4 : 3;
    const int bar = daily ? 7 : 5;
    for (const auto& row : rows) {
        engine::Object* r = row.get();
        // Dead rows are left out, so an index in the output need not match the index in the list;
        // position holds the row's place among its siblings.
        if (r == nullptr) continue;
        nlohmann::json j = {{"title", ChildText(row, 0)},
                            {"progress", ChildText(row, 1)},
                            {"reward", ChildShown(row, reward) ? ChildText(row, reward) : std::string()},
                            {"reached", ChildShown(row, 2)},
                            {"position", r->transform().GetSiblingIndex()}};
        // The fill is read from the bar's horizontal scale, with 0 for a hidden bar. A row that
        // has no such child gets no bar key at all.
        if (engine::Object* b = Child(row, bar)) j["bar"] = ChildShown(row, bar) ? b->transform().localScale().x : 0.0f;
        if (daily) j["refresh"] = ChildShown(row, 5);
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace

nlohmann::json DumpLobby(engine::Engine& e) {
    // The registered manager comes first; the search covers one that is in the scene but has not
    // registered, as Register runs in Awake. With neither, the section is null.
    LobbyManager* lobby = e.TryManager<LobbyManager>();
    if (lobby == nullptr) lobby = e.FindObjectOfType<LobbyManager>();
    if (lobby == nullptr) return nullptr;
    LobbyManager& l = *lobby;
    nlohmann::json j;
    j["Lobby_index"] = l.Lobby_index;
    j["canvas"] = Live(l.Lobby_Canvas);
    std::string menu;
    for (const auto& p : l.Menu_Panels) {
        // There is no break, so if several panels were live the last one would be named; with none
        // the name stays empty.
        if (Live(p)) menu = p->name();
    }
    j["menu"] = menu;
    j["goldLbl"] = l.User_Gold ? l.User_Gold->text() : std::string();
    j["tapToStart"] = Live(l.TapToStart_Obj);
    j["questAlarm"] = Live(l.Quest_Alarm);
    j["nickPanel"] = Live(l.Nick_Panel);
    j["title"] = e.Find(kLobbyTitleName) != nullptr;
    j["map"] = {{"view", e.Find(kMapViewName) != nullptr}, {"showing", l.Map_Showing}};
    j["bonusPanel"] = Live(l.L_Bonus_Panel);
    j["debugPage"] = Live(l.Debug_Panel);
    j["goldGrant"] = Live(l.Gold_Cheat_Btn);
    j["nickInput"] = l.Nick_Input ? l.Nick_Input->value() : std::string();
    j["message"] = Live(l.Message_Panel);
    j["buttons"] = nlohmann::json::array();
    for (const auto& b : l.Lobby_Buttons) {
        if (Live(b)) j["buttons"].push_back(b->name());
    }

    // The characters menu.
    nlohmann::json cha;
    // The effect page is tested first and wins if both are live.
    cha["page"] = Live(l.Effect_Panel) ? "effect" : (Live(l.Char_Panel) ? "character" : "");
    const Cha_Data* centred = l.On_Cha_Object ? l.On_Cha_Object->GetComponent<Cha_Data>() : nullptr;
    // Null means that no entry is centred, or that the centred object carries no character.
    cha["centred"] = centred != nullptr && centred->this_Cha != nullptr ? nlohmann::json(static_cast<int>(centred->this_Cha->Cha_ID)) : nlohmann::json();
    cha["Current_Page"] = l.Current_Page;
    cha["name"] = l.Cha_Name ? l.Cha_Name->text() : std::string();
    cha["theme"] = SpriteOf(l.Theme_Image);
    cha["lock"] = SpriteOf(l.Cha_Lock);
    cha["select"] = ButtonState(l.Cha_Select_Btn);
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& h : l.Character_Objs) {
        engine::Object* o = h.get();
        if (o == nullptr) continue;
        const auto* data = o->GetComponent<Cha_Data>();
        if (data == nullptr || data->this_Cha == nullptr) continue;
        // Ownership comes from the catalogue, the material from the model as painted. An owned
        // entry that still has the dark material was not repainted.
        entries.push_back({{"id", static_cast<int>(data->this_Cha->Cha_ID)}, {"owned", static_cast<bool>(data->this_Cha->isGot)}, {"material", ModelMaterial(*o)}});
    }
    cha["entries"] = std::move(entries);
    const Effect_info* eff = l.On_Eff_Selected ? l.On_Eff_Selected->GetComponent<Effect_info>() : nullptr;
    cha["centredEffect"] = eff != nullptr && eff->info != nullptr ? nlohmann::json(static_cast<int>(eff->info->Tail_ID)) : nlohmann::json();
    cha["effectSelect"] = ButtonState(l.Effect_Select_Btn);
    // The first child of the select button is the in-use mark that Eff_Check switches.
    cha["effectInUse"] = l.Effect_Select_Btn && ChildShown(l.Effect_Select_Btn->object().handle(), 0);
    nlohmann::json effects = nlohmann::json::array();
    for (const auto& h : l.Effect_Objs) {
        engine::Object* o = h.get();
        if (o == nullptr) continue;
        const auto* data = o->GetComponent<Effect_info>();
        if (data == nullptr || data->info == nullptr) continue;
        const auto* sprite = o->GetComponent<engine::ui::Sprite>();
        effects.push_back({{"id", static_cast<int>(data->info->Tail_ID)},
                           {"owned", static_cast<bool>(data->info->isGot)},
                           {"locked", ChildShown(o->handle(), 1)},
                           {"sprite", sprite != nullptr ? sprite->spriteName() : std::string()},
                           {"atlas", sprite != nullptr ? sprite->atlas() : std::string()}});
    }
    cha["effects"] = std::move(effects);
    j["characters"] = std::move(cha);

    // The box menu.
    nlohmann::json box;
    box["image"] = SpriteOf(l.Box_Image);
    box["back"] = SpriteOf(l.Box_Back);
    box["block"] = Live(l.Box_Block);
    box["flash"] = Live(l.Box_Flash_Effect);
    box["buy"] = ButtonState(l.Box_Buy_Btn);
    box["open"] = ButtonState(l.Open_Btn);
    nlohmann::json content = nlohmann::json::array();
    if (engine::Object* parent = l.New_Cha_Parent.get()) {
        for (const auto& ch : parent->children()) {
            // A model removed by ClearChildren can still be listed until its destruction is
            // carried out; without this test an old and a new reveal would appear together.
            if (!ch->destroyPending()) content.push_back(ch->name());
        }
    }
    box["content"] = std::move(content);
    // These three survive Reset_Box_View, so they describe the last reveal and not what is on
    // screen. The id is set when the reply arrives, the kind and the new flag after the flash, so
    // in between the id is already the next one.
    box["revealKind"] = l.lastRevealKind;
    box["revealId"] = l.lastRevealId;
    box["revealNew"] = l.lastRevealNew;
    j["box"] = std::move(box);

    // The quest menu.
    nlohmann::json quest;
    quest["list"] = Live(l.WQuest_List) ? "weekly" : (Live(l.Quest_List) ? "daily" : "");
    quest["isRefresh_Mode"] = l.isRefresh_Mode;
    quest["daily"] = Rows(l.Quest_Objs, true);
    quest["weekly"] = Rows(l.WQuest_Objs, false);
    // Hidden text is reported as empty, so a leftover time does not look as if it were shown.
    quest["rqTime"] = l.Rq_Time_Text && l.Rq_Time_Text->object().activeSelf() ? l.Rq_Time_Text->text() : std::string();
    quest["rqBtn"] = ButtonState(l.Rq_Btn);
    j["quest"] = std::move(quest);
    j["buffTime"] = l.Buff_Time_Text ? l.Buff_Time_Text->text() : std::string();

    // The ranking menu.
    auto rowJson = [](engine::Object& row) {
        // Ranking rows are read by child name, not by index as the quest rows are; a missing
        // column gives an empty string.
        auto text = [&row](const char* name) {
            engine::Transform* t = row.transform().Find(name);
            const auto* label = t != nullptr ? t->object().GetComponent<engine::ui::Label>() : nullptr;
            return label != nullptr ? label->text() : std::string();
        };
        return nlohmann::json{{"rank", text("Rank")}, {"nick", text("Nick")}, {"score", text("Score")}};
    };
    nlohmann::json rank;
    rank["theme"] = l.Current_Rank_Theme();
    rank["themeImage"] = SpriteOf(l.Rank_Theme_Image);
    rank["friends"] = l.Ranking_Friends_Mode;
    nlohmann::json rankRows = nlohmann::json::array();
    // The rows hang under the view's first child. Rows that are switched off are skipped.
    if (engine::Object* view = l.Ranking_View.get(); view != nullptr && view->transform().childCount() > 0) {
        engine::Object& rows = view->transform().GetChild(0)->object();
        for (const auto& row : rows.children()) {
            if (row->activeSelf()) rankRows.push_back(rowJson(*row));
        }
    }
    rank["rows"] = std::move(rankRows);
    // The key is absent, not null, when there is no own row.
    if (engine::Object* mine = l.MyRankingObj.get()) rank["mine"] = rowJson(*mine);
    j["ranking"] = std::move(rank);

    // The options.
    auto spriteOfButton = [](const engine::Handle<engine::ui::Button>& b) {
        return b ? b->normalSprite() : std::string();
    };
    j["options"] = {{"sound", spriteOfButton(l.Opt_Sound_Btn)},
                    {"music", spriteOfButton(l.Opt_Bgm_Btn)},
                    {"isDoubleJump", l.isDoubleJump},
                    {"isUseColl", l.isUseColl},
                    {"languagePanel", Live(l.Language_Panel)}};
    nlohmann::json missing = nlohmann::json::array();
    // An empty array means that the receivers UnassignedHooks looks for are all in place.
    for (const std::string& m : l.UnassignedHooks()) missing.push_back(m);
    j["unassignedHooks"] = std::move(missing);
    return j;
}

}  // namespace game
