/*
 * Builds one panel under the lobby canvas and refills the same rows for achievements, a
 * leaderboard or friends. Of finds or makes the panel and leaves a new one hidden; a Show call
 * then asks GameRecords for data, and the answer's callback passes the finished lines to Fill,
 * which makes the panel visible. The callbacks hold a handle to the panel and do nothing if it no
 * longer resolves. The friends screen also keeps records_, code_ and message_ between calls,
 * because a submitted code starts further requests and redraws the list. Button and text field
 * reach their handlers by name through CallMethod.
 */
#include "game/lobby/GameRecordsPanel.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"
#include "game/lobby/LobbyManager.h"
#include "game/progress/QuestManager.h"
#include "game/services/ServiceSettings.h"

namespace game {

namespace {

using engine::Object;
using engine::ui::Color;

constexpr const char* kAtlas = "Lobby";
// Light text on the menus' dark frame; a completed achievement in green.
const Color kInk(1.0f, 0.96f, 0.86f, 1.0f);
const Color kDone(0.55f, 0.95f, 0.5f, 1.0f);
// Above the lobby's menus (130) and their panels (up to 150), below the nickname and restart
// panels (180 on) and the message popup.
constexpr int kDepth = 170;

Object* Child(Object& parent, std::string name, glm::vec3 at = {}) {
    Object* o = parent.CreateChild(std::move(name));
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(at);
    return o;
}

engine::ui::Sprite* AddSprite(Object& o, std::string sprite, float w, float h, int depth, Color color = Color::White()) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->spriteName(std::move(sprite));
    s->atlas(kAtlas);
    s->width = w;
    s->height = h;
    s->depth = depth;
    s->color(color);
    return s;
}

// Depth 5 puts the text in front of this panel's sprites, which use depths 0 to 3. A caller may
// change it afterwards, as the friend-code field does.
engine::ui::Label* AddLabel(Object& o, float w, float h, int fontSize, engine::ui::Alignment align) {
    auto* l = o.AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = 5;
    l->alignment = align;
    return l;
}

// Themes run from 1 to 4; another number gives an empty name, not a null pointer, so callers can
// build strings from the result directly.
const char* ThemeName(int theme) {
    switch (theme) {
        case 1: return "Savanna";
        case 2: return "Jungle";
        case 3: return "Glacier";
        case 4: return "Volcano";
        default: return "";
    }
}

}  // namespace

// ShowAchievements compares these ids with the completed ones by exact text, so an id has to be
// the same string the service returns. The list has 4 + 4 + 6 = 14 entries, which fits the panel's
// 15 rows; Fill would drop entries past the fifteenth.
std::vector<GameRecordsPanel::Achievement> GameRecordsPanel::AllAchievements() {
    std::vector<Achievement> all;
    for (int t = 1; t <= 4; ++t)
        all.push_back({service_ids::ThemeDistanceAchievement(t), std::string(ThemeName(t)) + ": 25,000 m in all"});
    for (int t = 1; t <= 4; ++t)
        all.push_back({QuestManager::ThemeLandingAchievement(t), std::string(ThemeName(t)) + ": 10,000 landings"});
    all.push_back({std::string(QuestManager::kFeverAchievement), "500 fevers"});
    all.push_back({std::string(QuestManager::kFeverHitAchievement), "10,000 animals struck in fever"});
    all.push_back({std::string(service_ids::kBox10Achievement), "10 boxes opened"});
    all.push_back({std::string(service_ids::kBox30Achievement), "30 boxes opened"});
    all.push_back({std::string(service_ids::kEagleAchievement), "1,500 eagles passed"});
    all.push_back({std::string(service_ids::kDangerousAnimalAchievement), "1,500 dangerous animals passed"});
    return all;
}

GameRecordsPanel* GameRecordsPanel::Of(engine::Engine& e) {
    LobbyManager* lobby = LobbyManager::Find();
    if (lobby == nullptr) return nullptr;
    engine::Object* canvas = lobby->Lobby_Canvas.get();
    if (canvas == nullptr) return nullptr;
    // An existing panel is found by its object name and reused, so repeated calls do not build a
    // second one.
    if (engine::Transform* t = canvas->transform().Find(kObjectName)) {
        if (auto* p = t->object().GetComponent<GameRecordsPanel>()) return p;
    }
    (void)e;
    Object* panel = Child(*canvas, kObjectName);
    panel->AddComponent<engine::ui::Panel>()->depth = kDepth;
    Object* dim = Child(*panel, "Dim");
    AddSprite(*dim, "dim", engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, 0, Color(0.0f, 0.0f, 0.0f, 0.6f));
    dim->AddComponent<engine::ui::TouchArea>()->size = {engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, 0.0f};
    AddSprite(*Child(*panel, "Frame", {0.0f, 20.0f, 0.0f}), "popup_back", 660.0f, 1000.0f, 1);
    // Added before the title, rows and input, because their handles are stored in it and the
    // submit and click callbacks are bound to it.
    auto* records = panel->AddComponent<GameRecordsPanel>();
    auto* title = AddLabel(*Child(*panel, "Records_Title", {0.0f, 470.0f, 0.0f}), 600.0f, 60.0f, 40,
                           engine::ui::Alignment::Center);
    title->color(kInk);
    records->title_ = title->handleAs<engine::ui::Label>();
    // Rows go down in steps of 56 from y = 390: row 1 is at 334, row 2 at 278 and the last, row
    // 14, at -394, above the close button at -450.
    for (int i = 0; i < kRows; ++i) {
        auto* row = AddLabel(*Child(*panel, "Records_Row_" + std::to_string(i), {0.0f, 390.0f - 56.0f * i, 0.0f}),
                             580.0f, 50.0f, 26, engine::ui::Alignment::Left);
        row->color(kInk);
        records->rows_.push_back(row->handleAs<engine::ui::Label>());
    }
    // The friend-code field, shown with the friends only.
    Object* field = Child(*panel, "Friend_Code_Input", {0.0f, 306.0f, 0.0f});
    AddSprite(*field, "white", 420.0f, 72.0f, 3);
    auto* typed = AddLabel(*field, 400.0f, 60.0f, 34, engine::ui::Alignment::Center);
    // Replaces the 5 set by AddLabel; still in front of the field's white sprite at depth 3.
    typed->depth = 4;
    typed->color(Color(0.1f, 0.1f, 0.15f, 1.0f));
    auto* input = field->AddComponent<engine::ui::TextInput>();
    input->label = typed->handleAs<engine::ui::Label>();
    input->characterLimit = 16;
    // The text must match a name in CallMethod's table, or the submit will not find its handler.
    // The same holds for the close button's "Records_Close".
    input->AddOnSubmit(*records, "Friend_Code_Submit");
    records->codeInput_ = input->handleAs<engine::ui::TextInput>();
    // Stays hidden until FillFriends turns it on; the other two screens turn it off again.
    field->SetActive(false);
    Object* close = Child(*panel, "Records_Close", {0.0f, -450.0f, 0.0f});
    AddSprite(*close, "button_green", 220.0f, 76.0f, 2);
    auto* button = close->AddComponent<engine::ui::Button>();
    button->normalSprite("button_green");
    button->SetOnClick(*records, "Records_Close");
    auto* closeLabel = AddLabel(*Child(*close, "Label"), 200.0f, 60.0f, 30, engine::ui::Alignment::Center);
    closeLabel->term("Lobby_Message_Close");
    panel->SetActive(false);
    return records;
}

// Shows one line a row and hides the rows left over: with 4 lines, rows 0 to 3 are active and 4 to
// 14 are not. Lines beyond the last row are dropped.
void GameRecordsPanel::Fill(const std::string& title, const std::vector<std::string>& lines) {
    if (auto* t = title_.get()) t->text(title);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        engine::ui::Label* row = rows_[i].get();
        if (row == nullptr) continue;
        const bool used = i < lines.size();
        row->object().SetActive(used);
        if (!used) continue;
        row->text(lines[i]);
        // Set on every fill, since a row that was green for a completed achievement may next hold
        // a leaderboard entry.
        row->color(lines[i].rfind("[x]", 0) == 0 ? kDone : kInk);
    }
    // The panel appears here, once there is something to show, and not at the moment a Show call
    // is made.
    object().SetActive(true);
}

void GameRecordsPanel::ShowAchievements(GameRecords& records) {
    if (auto* in = codeInput_.get()) in->object().SetActive(false);
    auto self = handleAs<GameRecordsPanel>();
    // The lambda takes a handle and not this, because the answer may come after the panel is gone.
    records.FetchAchievements([self](bool ok, std::vector<std::string> done) {
        GameRecordsPanel* p = self.get();
        if (p == nullptr) return;
        std::vector<std::string> lines;
        if (!ok) {
            lines.push_back("The achievements cannot be read now.");
        } else {
            for (const Achievement& a : AllAchievements()) {
                // An id in the service's answer that is not in AllAchievements has no effect; an
                // achievement missing from the answer is listed as open.
                const bool got = std::find(done.begin(), done.end(), a.id) != done.end();
                lines.push_back((got ? "[x] " : "[ ] ") + a.title);
            }
        }
        p->Fill("Achievements", lines);
    });
}

void GameRecordsPanel::ShowLeaderboard(GameRecords& records, int theme) {
    if (auto* in = codeInput_.get()) in->object().SetActive(false);
    auto self = handleAs<GameRecordsPanel>();
    const std::string board = service_ids::ThemeLeaderboard(theme);
    const std::string title = std::string("Best distances: ") + ThemeName(theme);
    // The title is captured by value, as the local string is gone if the answer arrives after this
    // method has returned.
    records.FetchLeaderboard(board, [self, title](bool ok, std::vector<LeaderboardEntry> entries) {
        GameRecordsPanel* p = self.get();
        if (p == nullptr) return;
        std::vector<std::string> lines;
        if (!ok) {
            lines.push_back("The leaderboard cannot be read now.");
        } else if (entries.empty()) {
            lines.push_back("No distance yet: play a run while signed in.");
        }
        for (const LeaderboardEntry& e : entries) {
            if (lines.size() >= static_cast<std::size_t>(kRows)) break;
            // Rank 3, nick Ann and score 1250 give "3. Ann  1250 m"; the player's own entry shows
            // You in place of the nick.
            lines.push_back(std::to_string(e.rank) + ". " + (e.mine ? std::string("You") : e.nick) + "  " +
                            std::to_string(e.score) + " m");
        }
        p->Fill(title, lines);
    });
}

// Only an eight-character code is split. Other lengths, the empty string included, come back
// unchanged.
std::string GameRecordsPanel::ShownCode(const std::string& code) {
    return code.size() == 8 ? code.substr(0, 4) + "-" + code.substr(4) : code;
}

std::string GameRecordsPanel::FriendAddMessage(const std::string& result, const std::string& friendName) {
    if (result == "linked") return "You are friends with " + friendName + " now.";
    if (result == "already_linked") return "You are friends with " + friendName + " already.";
    if (result == "own_code") return "That is your own code.";
    if (result == "unknown_code") return "No player has that code.";
    if (result == "friend_limit") return "One of you has too many friends.";
    // Catches every result not named above, an empty one included, so the player gets some message
    // for each answer.
    return "The code could not be sent now; try again later.";
}

void GameRecordsPanel::ShowFriends(GameRecords& records) {
    // Kept because FillFriends and Friend_Code_Submit run later without a parameter. Both return
    // early while it is null.
    records_ = &records;
    code_.clear();
    message_ = "Type a friend's code and press Enter.";
    auto self = handleAs<GameRecordsPanel>();
    // The code is fetched first and the friend list only from its callback, so the list is drawn
    // with the code already known. A failure still goes on to FillFriends, which then shows "-"
    // for the code and the message set here.
    records.FetchFriendCode([self](bool ok, std::string code) {
        GameRecordsPanel* p = self.get();
        if (p == nullptr) return;
        p->code_ = ok ? code : std::string();
        if (!ok) p->message_ = "Friends cannot be reached now.";
        p->FillFriends();
    });
}

void GameRecordsPanel::FillFriends() {
    if (records_ == nullptr) return;
    auto self = handleAs<GameRecordsPanel>();
    records_->FetchFriends([self](bool ok, std::string list) {
        GameRecordsPanel* p = self.get();
        if (p == nullptr) return;
        std::vector<std::string> lines;
        lines.push_back(p->code_.empty() ? std::string("Your friend code: -") : "Your friend code: " + ShownCode(p->code_));
        // Rows 1 and 2 stay blank because the input field, 72 high and centred at 306, covers y
        // from 270 to 342, where their centres lie. With the code above and the message below,
        // four rows are taken and 11 remain for names.
        lines.emplace_back();  // the row under the field
        lines.emplace_back();
        lines.push_back(p->message_);
        // With exceptions turned off, malformed text gives a discarded value that is not an
        // object, so it falls through the checks below and no names are listed.
        const nlohmann::json doc = nlohmann::json::parse(list, nullptr, false);
        const auto data = ok && doc.is_object() ? doc.find("data") : doc.end();
        if (ok && doc.is_object() && data != doc.end() && data->is_array()) {
            // Appears only when the service really sent an empty array; a failed request leaves
            // just the four heading rows.
            if (data->empty()) lines.push_back("No friends yet.");
            for (const auto& f : *data) {
                if (lines.size() >= static_cast<std::size_t>(kRows)) break;
                // An entry that is not an object or has no text name is skipped, and the rest are
                // still listed.
                const auto name = f.is_object() ? f.find("name") : f.end();
                if (f.is_object() && name != f.end() && name->is_string()) lines.push_back(name->get<std::string>());
            }
        }
        p->Fill("Friends", lines);
        if (auto* in = p->codeInput_.get()) in->object().SetActive(true);
    });
}

// Sends the typed code as it stands; an empty field sends nothing. Whatever the answer, the
// message is replaced, the field is cleared and the list is fetched again, so a newly linked
// friend can show up at once.
void GameRecordsPanel::Friend_Code_Submit() {
    engine::ui::TextInput* in = codeInput_.get();
    if (in == nullptr || records_ == nullptr) return;
    const std::string typed = in->value();
    if (typed.empty()) return;
    auto self = handleAs<GameRecordsPanel>();
    records_->AddFriend(typed, [self](std::string result, std::string name) {
        GameRecordsPanel* p = self.get();
        if (p == nullptr) return;
        p->message_ = FriendAddMessage(result, name);
        if (auto* field = p->codeInput_.get()) field->value("");
        p->FillFriends();
    });
}

void GameRecordsPanel::Records_Close() { object().SetActive(false); }

// Reads the panel's own flag, the one Fill and Records_Close set; a hidden parent does not change
// the result.
bool GameRecordsPanel::shown() const { return object().activeSelf(); }

std::string GameRecordsPanel::title() const {
    const auto* t = title_.get();
    return t != nullptr ? t->text() : std::string();
}

// Hidden rows keep their old text from an earlier screen, so only active ones are returned. The
// friends screen's blank rows are active and come back as empty strings.
std::vector<std::string> GameRecordsPanel::rows() const {
    std::vector<std::string> out;
    for (const auto& h : rows_) {
        const auto* row = h.get();
        if (row != nullptr && row->object().activeSelf()) out.push_back(row->text());
    }
    return out;
}

// Tries this class's table first, then the base class. A new handler bound by name to a widget
// needs an entry here.
bool GameRecordsPanel::CallMethod(std::string_view name) {
    static const engine::MethodTable<GameRecordsPanel> table{{"Records_Close", &GameRecordsPanel::Records_Close},
                                                             {"Friend_Code_Submit", &GameRecordsPanel::Friend_Code_Submit}};
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
