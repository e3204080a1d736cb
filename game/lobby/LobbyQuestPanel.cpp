// The quest panel of the lobby manager: the daily and weekly rows, the refresh view, clearing and
// refreshing a quest, the quest badge and the lobby's once-a-second timer.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/DateTime.h"
#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Grid.h"
#include "engine/ui/Label.h"
#include "game/lobby/LobbyHud.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/NetworkingManager.h"
#include "game/progress/QuestManager.h"
#include "game/services/AdsManager.h"

namespace game {

namespace {

using engine::ui::Color;
const Color kGrey(0.47f, 0.47f, 0.47f, 1.0f);

// Rows are addressed by child index, and the order in which BuildQuestMenu adds the children is
// the contract. A dead row or an index outside it gives null, and the helpers below then do
// nothing.
engine::Object* Child(const engine::Handle<engine::Object>& row, int i) {
    engine::Object* r = row.get();
    if (r == nullptr || i < 0 || i >= r->transform().childCount()) return nullptr;
    return &r->transform().GetChild(i)->object();
}

void ShowChild(const engine::Handle<engine::Object>& row, int i, bool on) {
    if (engine::Object* c = Child(row, i)) c->SetActive(on);
}

engine::ui::Label* LabelOf(const engine::Handle<engine::Object>& row, int i) {
    engine::Object* c = Child(row, i);
    return c != nullptr ? c->GetComponent<engine::ui::Label>() : nullptr;
}

void SetText(const engine::Handle<engine::Object>& row, int i, const std::string& text) {
    if (engine::ui::Label* l = LabelOf(row, i)) l->text(text);
}

void ScaleBar(const engine::Handle<engine::Object>& row, int i, float x) {
    if (engine::Object* c = Child(row, i)) c->transform().SetLocalScale({x, 1.0f, 1.0f});
}

float Ratio(int count, int target) {
    // A target of 0 or less cannot be divided by, so such a bar is full once anything is counted
    // and empty before. A negative count gives 0; values above 1 pass through, and FillQuestRow
    // caps them.
    if (target <= 0) return count > 0 ? 1.0f : 0.0f;
    const float r = static_cast<float>(count) / static_cast<float>(target);
    return r < 0.0f ? 0.0f : r;
}

void Show_Object(const engine::Handle<engine::Object>& o, bool on) {
    if (engine::Object* obj = o.get()) obj->SetActive(on);
}

bool Shown(const engine::Handle<engine::Object>& o) { return o && o->activeSelf(); }

void Reposition(const engine::Handle<engine::Object>& list) {
    if (engine::Object* l = list.get()) {
        if (auto* grid = l->GetComponent<engine::ui::Grid>()) grid->Reposition();
    }
}

// Server dates such as Cleared_Date, Refreshed_Time and Buff_Time are compared with this value, so
// the device's UTC time is first turned into the server's clock. Comparing them with another clock
// would shift the countdowns.
common::DateTime ServerNow(engine::Engine& e) {
    const auto utc = common::DateTimeFromSystem(e.Service<engine::Device>().UtcNow());
    return common::ServerClockFromUtc(utc);
}

void SetTabs(const engine::Handle<engine::ui::Button>& daily, const engine::Handle<engine::ui::Button>& weekly,
             bool dailyOn) {
    if (engine::ui::Button* d = daily.get()) {
        d->normalSprite(dailyOn ? "popup_button_in" : "popup_button");
        d->UpdateLook();
    }
    if (engine::ui::Button* w = weekly.get()) {
        w->normalSprite(dailyOn ? "popup_button" : "popup_button_in");
        w->UpdateLook();
    }
}

// A row of a quest in play, daily or weekly (their rows differ in where the reward and the bar
// are): its title, "count/target", the bar, the reward shown, and the done mark (child 2) once the
// target is reached.
void FillQuestRow(const engine::Handle<engine::Object>& row, const Quest_Info& q, int reward, int bar) {
    // Count 7 of target 10 gives a bar scaled to 0.7 and "7/10"; count 12 of 10 gives a full bar,
    // "10/10" and the done mark. The callers pass the reward and bar indices: 4 and 7 for a daily
    // row, 3 and 5 for a weekly one.
    const int count = q.Current_Count;
    const int target = q.TargetCount;
    ShowChild(row, reward, true);
    SetText(row, reward, std::to_string(static_cast<int>(q.Reward_Gold)));
    if (engine::ui::Label* title = LabelOf(row, 0)) title->term("Quest_" + std::to_string(static_cast<int>(q.ID)));
    const bool done = count >= target;
    ScaleBar(row, bar, done ? 1.0f : Ratio(count, target));
    SetText(row, 1, std::to_string(done ? target : count) + "/" + std::to_string(target));
    ShowChild(row, 2, done);
}

}  // namespace

int LobbyManager::SlotFromName(std::string_view name) {
    // The first five letters are skipped unread, which fits names such as "Clear2" and "Renew2",
    // both giving 2. An empty tail or a character that is not a digit gives -1, and the check on
    // value stops long digit runs before the int can overflow.
    if (name.size() <= 5) return -1;
    int value = 0;
    for (char c : name.substr(5)) {
        if (c < '0' || c > '9' || value > 1000) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string LobbyManager::NextQuestText(common::DateTime clearedDate, common::DateTime serverNow) {
    // A cleared slot opens again four hours after its clear. Cleared 1 h 30 min ago, 9000 seconds
    // are left: 150 minutes modulo 60 is 30, 9000 / 3600 is 2, and the text is "Next : 2H 30M".
    const auto left = (clearedDate + std::chrono::hours(4)) - serverNow;
    const long long total = left.count();
    // The components of the span, signed as the span (a span already passed has none).
    const long long minutes = (total / 60) % 60;
    const long long hours = (total / 3600) % 24;
    if (minutes < 1) return "";
    char text[48];
    std::snprintf(text, sizeof text, "Next : %lldH %02lldM", hours, minutes);
    return text;
}

void LobbyManager::Refresh_Quest_Panel() {
    engine::Engine& e = engine();
    // 1.
    Show_Object(Quest_List, true);
    // The weekly list must be hidden before the closing Refresh_Mode call, which returns at once
    // while that list is shown.
    Show_Object(WQuest_List, false);
    SetTabs(DQuest_Btn, WQuest_Btn, true);
    // 2.
    const std::vector<Quest_Info>& quests = NetworkingManager::Instance().User().Receive_Quests();
    const common::DateTime now = ServerNow(e);
    // Slots and rows are paired by index, and the shorter of the two ends the loop. The children
    // are reset first because the rows are reused: the last draw may have left them empty or in
    // the refresh view.
    for (std::size_t i = 0; i < quests.size() && i < Quest_Objs.size(); ++i) {
        const Quest_Info& q = quests[i];
        const auto& row = Quest_Objs[i];
        ShowChild(row, 3, false);
        ShowChild(row, 5, false);
        ShowChild(row, 6, true);
        ShowChild(row, 7, true);
        ShowChild(row, 8, true);
        if (q.ID != 0) {
            FillQuestRow(row, q, /*reward=*/4, /*bar=*/7);
        } else {
            // An ID of 0 marks an empty slot. Its row goes behind the others, but Quest_Objs keeps
            // its own order, so row i still belongs to slot i. The title's term is dropped before
            // the countdown is written as plain text.
            if (engine::Object* r = row.get()) r->transform().SetAsLastSibling();
            ShowChild(row, 2, false);
            ShowChild(row, 5, false);
            if (engine::ui::Label* title = LabelOf(row, 0)) {
                title->ClearTerm();
                title->text(NextQuestText(q.Cleared_Date, now));
            }
            ShowChild(row, 8, false);
            ShowChild(row, 6, false);
            ShowChild(row, 7, false);
            SetText(row, 1, "");
            SetText(row, 4, "");
        }
    }
    Reposition(Quest_List);
    // 3.
    isRefresh_Mode = true;
    // Refresh_Mode toggles, so the flag is set to true just before: the call then takes the path
    // back to the normal view, whichever view was open.
    Refresh_Mode();
}

void LobbyManager::Refresh_WQuest_Panel() {
    Show_Object(Quest_List, false);
    Show_Object(WQuest_List, true);
    SetTabs(DQuest_Btn, WQuest_Btn, false);
    const std::vector<Quest_Info>& quests = NetworkingManager::Instance().User().Receive_wquests();
    for (std::size_t i = 0; i < quests.size() && i < WQuest_Objs.size(); ++i) {
        const Quest_Info& q = quests[i];
        const auto& row = WQuest_Objs[i];
        ShowChild(row, 3, false);
        ShowChild(row, 4, true);
        ShowChild(row, 5, true);
        ShowChild(row, 6, true);
        if (q.ID != 0) {
            FillQuestRow(row, q, /*reward=*/3, /*bar=*/5);
        } else {
            if (engine::Object* r = row.get()) r->transform().SetAsLastSibling();
            ShowChild(row, 2, false);
            ShowChild(row, 6, false);
            ShowChild(row, 4, false);
            ShowChild(row, 5, false);
            if (engine::ui::Label* title = LabelOf(row, 0)) {
                title->ClearTerm();
                title->text("");
            }
            SetText(row, 1, "");
            SetText(row, 3, "");
        }
    }
    Reposition(WQuest_List);
    isRefresh_Mode = true;
    // With the weekly list shown this returns at its first check and the flag stays true; the next
    // daily redraw sets the flag itself.
    Refresh_Mode();
}

void LobbyManager::Refresh_Mode() {
    // 1.
    if (Shown(WQuest_List)) return;
    const std::vector<Quest_Info>& quests = NetworkingManager::Instance().User().Receive_Quests();
    const std::size_t rows = std::min(quests.size(), Quest_Objs.size());
    if (!isRefresh_Mode) {
        // 2. Normal view -> refresh view.
        isRefresh_Mode = true;
        for (std::size_t i = 0; i < rows; ++i) {
            const Quest_Info& q = quests[i];
            const auto& row = Quest_Objs[i];
            // The reward and its icon give way to the renew button, which stands in the same
            // place. Empty slots get the button too; a quest that has reached its target does not.
            ShowChild(row, 8, false);
            ShowChild(row, 4, false);
            ShowChild(row, 5, true);
            if (q.ID == 0) continue;
            const int target = q.TargetCount;
            if (q.Current_Count >= target) {
                ShowChild(row, 5, false);
                ShowChild(row, 2, false);
                ScaleBar(row, 7, 1.0f);
                SetText(row, 1, std::to_string(target) + "/" + std::to_string(target));
            } else {
                ShowChild(row, 5, true);
                ShowChild(row, 2, false);
            }
        }
        return;
    }
    // 3. Refresh view -> normal view.
    isRefresh_Mode = false;
    for (std::size_t i = 0; i < rows; ++i) {
        const Quest_Info& q = quests[i];
        const auto& row = Quest_Objs[i];
        // The renew button goes away on each row, but an empty slot stops there: showing its bar
        // and reward again would undo what Refresh_Quest_Panel hid.
        ShowChild(row, 5, false);
        if (q.ID == 0) continue;
        ShowChild(row, 7, true);
        ShowChild(row, 8, true);
        ShowChild(row, 4, true);
        ShowChild(row, 2, q.Current_Count >= q.TargetCount);
    }
}

void LobbyManager::OnClick_Daily_Q_Btn() {
    // Cleared before the request, so that Redraw_Quest_Tab leaves the daily rows on screen. The
    // lists are not swapped here; Refresh_Quest_Panel does that.
    weeklyTabOpen_ = false;
    NetworkingManager::Instance().Protocol_Quest_List();
    SetTabs(DQuest_Btn, WQuest_Btn, true);
}

void LobbyManager::OnClick_Weekly_Q_Btn() {
    Show_Object(WQuest_List, true);
    Show_Object(Quest_List, false);
    SetTabs(DQuest_Btn, WQuest_Btn, false);
    // The weekly rows show what the record holds now, and again when the list arrives.
    weeklyTabOpen_ = true;
    Refresh_WQuest_Panel();
    NetworkingManager::Instance().Protocol_WQuest_List();
}

void LobbyManager::Redraw_Quest_Tab() {
    // Every quest reply redraws the daily rows; while the player looks at the weekly tab, it stays.
    Refresh_Quest_Panel();
    // Refresh_Quest_Panel has just switched to the daily list, so the weekly panel is drawn second
    // to bring its list back.
    if (weeklyTabOpen_) Refresh_WQuest_Panel();
}

void LobbyManager::Clear_Quest(engine::Object& Btn) {
    // The slot travels in the button's name, "Clear0" for slot 0, so renaming the button breaks
    // the claim. A name without a number is logged and no request is sent.
    const int slot = SlotFromName(Btn.name());
    if (slot < 0) {
        engine().log().Error("Clear_Quest: no slot number in '" + Btn.name() + "'");
        return;
    }
    NetworkingManager::Instance().Protocol_Quest_Clear(slot);
}

void LobbyManager::Ads_Quest(engine::Object& Btn) {
    const int slot = SlotFromName(Btn.name());
    if (slot < 0) {
        engine().log().Error("Ads_Quest: no slot number in '" + Btn.name() + "'");
        return;
    }
    // Kept for Quest_Ads_Complete, which gets no slot of its own and sends this one, so it is set
    // before the ad is shown.
    Quest_Index = slot;
    AdsManager::Instance().Show_Ads(Ad_Type::Quest_Refresh);
}

void LobbyManager::Quest_Ads_Complete() { NetworkingManager::Instance().Protocol_Quest_Get(Quest_Index, 1); }

void LobbyManager::Force_Refresh_Alarm() { Show_Object(Quest_Alarm, QuestManager::Instance().isAlarmed()); }

void LobbyManager::Check_Buff_Round() {
    engine::Engine& e = engine();
    User_Info& user = NetworkingManager::Instance().User();
    const common::DateTime now = ServerNow(e);
    // 1. The quest refresh.
    const long long left = (user.Refreshed_Time() - now).count();
    // 125 seconds left show as "2:05"; the minutes wrap at 60. At 0 or less the label is hidden
    // and the button below is enabled.
    if (engine::ui::Label* label = Rq_Time_Text.get()) {
        char text[24];
        std::snprintf(text, sizeof text, "%lld:%02lld", (left / 60) % 60, left % 60 < 0 ? -(left % 60) : left % 60);
        label->text(text);
        label->object().SetActive(left > 0);
    }
    if (engine::ui::Button* rq = Rq_Btn.get()) {
        rq->isEnabled(left <= 0);
        rq->defaultColor(left <= 0 ? Color::White() : kGrey);
        rq->UpdateLook();
    }
    // 2.
    Force_Refresh_Alarm();
    // 3. The gold buff.
    engine::ui::Label* buffText = Buff_Time_Text.get();
    engine::ui::Button* buffBtn = Gold_Buff_Btn ? Gold_Buff_Btn->GetComponent<engine::ui::Button>() : nullptr;
    // A value of 1 is a buff without an end: the flag goes on, the text is the infinity sign in
    // UTF-8, and Buff_Time is not looked at.
    if (user.Double_gold() == 1) {
        user.Gold_buffed(true);
        if (buffText != nullptr) buffText->text("\xE2\x88\x9E");
    } else if (user.Buff_Time() >= now) {
        // Minutes are not wrapped here, so 3725 seconds show as "62:05". While time is left the
        // button is grey and disabled.
        const long long buffLeft = (user.Buff_Time() - now).count();
        if (LobbyHud* hud = LobbyHud::Find(e)) hud->SetGoldBuffLeftTime(static_cast<float>(buffLeft));
        if (buffText != nullptr) {
            char text[24];
            std::snprintf(text, sizeof text, "%lld:%02lld", buffLeft / 60, buffLeft % 60);
            buffText->text(text);
        }
        if (buffBtn != nullptr) {
            buffBtn->isEnabled(false);
            buffBtn->defaultColor(kGrey);
            buffBtn->UpdateLook();
        }
        user.Gold_buffed(true);
    } else {
        if (LobbyHud* hud = LobbyHud::Find(e)) hud->SetGoldBuffLeftTime(0.0f);
        user.Gold_buffed(false);
        if (buffBtn != nullptr) {
            buffBtn->isEnabled(true);
            buffBtn->defaultColor(Color::White());
            buffBtn->UpdateLook();
        }
        if (buffText != nullptr) buffText->text("--:--");
    }
}

engine::Sequence LobbyManager::Check_Buff() {
    // The first round runs at once, then one follows after each wait of a second; the loop has no
    // end of its own.
    for (;;) {
        Check_Buff_Round();
        co_await engine::WaitForSecondsRealtime(1.0);
    }
}

}  // namespace game
