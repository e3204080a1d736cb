// The ranking, options and language parts of the lobby manager.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Localization.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Grid.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Sprite.h"
#include "game/data/Config.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/FBManager.h"
#include "game/net/GooglePlayManager.h"
#include "game/net/NetworkingManager.h"
#include "game/net/ReplyValues.h"
#include "game/progress/Ranker_Data.h"
#include "game/services/GameRecords.h"
#include "game/services/PlatformServices.h"
#include "game/shell/AudioPlayer.h"

namespace game {

namespace {

using engine::ui::Color;
const Color kOnColor(1.0f, 1.0f, 1.0f, 1.0f);
// 120/255 is about 0.47, a mid grey. BuildOptionMenu paints the collider button with the same
// value before its first click, so the two have to change together.
const Color kOffColor(120.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f);

void Show(const engine::Handle<engine::Object>& o, bool on) {
    if (engine::Object* obj = o.get()) obj->SetActive(on);
}

// The sprite shown now and the button's normalSprite are changed together, then UpdateLook
// redraws; setting just one would leave the switch with two different pictures. An empty handle is
// ignored.
void SetButtonSprite(const engine::Handle<engine::ui::Button>& b, const std::string& sprite) {
    engine::ui::Button* btn = b.get();
    if (btn == nullptr) return;
    if (auto* s = btn->object().GetComponent<engine::ui::Sprite>()) s->spriteName(sprite);
    btn->normalSprite(sprite);
    btn->UpdateLook();
}

// Writes to the button's child 0, so the caption must be the first child. The sign-in buttons are
// built with their label before their icon for this reason; with the icon first, no label would be
// found and the text would stay as it was.
void SetFirstLabel(const engine::Handle<engine::ui::Button>& b, const std::string& text) {
    engine::ui::Button* btn = b.get();
    if (btn == nullptr || btn->object().transform().childCount() == 0) return;
    if (auto* l = btn->object().transform().GetChild(0)->object().GetComponent<engine::ui::Label>()) l->text(text);
}

}  // namespace

// ---- ranking -------------------------------------------------------------------------------------

std::string LobbyManager::ThemeBadge(int theme) { return "button_" + std::to_string(theme) + "thema"; }

// Picks the request from Ranking_Friends_Mode, so callers set the mode and the theme before
// calling. The theme is sent as text, such as "3". In friends mode without a sign-in no request is
// made, and the rows keep what they showed.
void LobbyManager::Request_Ranking_List() {
    if (!Ranking_Friends_Mode) {
        NetworkingManager::Instance().Protocol_Get_Ranking(std::to_string(Current_Rank_Theme_));
        return;
    }
    if (FBManager::Instance().isAuthed) FBManager::Instance().Request_Friends_Ranking();
}

void LobbyManager::Rank_Next() {
    // Themes run from 1 to 4 and wrap: 3 gives 4, 4 gives 1. Rank_Prev mirrors this, with 1 going
    // to 4.
    Current_Rank_Theme_ = Current_Rank_Theme_ >= 4 ? 1 : Current_Rank_Theme_ + 1;
    if (engine::ui::Sprite* s = Rank_Theme_Image.get()) s->spriteName(ThemeBadge(Current_Rank_Theme_));
    Request_Ranking_List();
}

void LobbyManager::Rank_Prev() {
    Current_Rank_Theme_ = Current_Rank_Theme_ <= 1 ? 4 : Current_Rank_Theme_ - 1;
    if (engine::ui::Sprite* s = Rank_Theme_Image.get()) s->spriteName(ThemeBadge(Current_Rank_Theme_));
    Request_Ranking_List();
}

void LobbyManager::Switch_Friends_Ranking() {
    // Leaving friends mode needs no sign-in; entering it does, and a refused switch changes
    // neither the flag nor the images. The flag is set before Request_Ranking_List, which reads it
    // to choose the request.
    if (Ranking_Friends_Mode) {
        Ranking_Friends_Mode = false;
        Show(Ranking_Friends_Img, false);
        Show(Ranking_All_Img, true);
        Request_Ranking_List();
        return;
    }
    if (!FBManager::Instance().isAuthed) return;
    Ranking_Friends_Mode = true;
    Show(Ranking_All_Img, false);
    Show(Ranking_Friends_Img, true);
    Request_Ranking_List();
}

void LobbyManager::OnClick_Ranking_Back_Button() { OnClick_Main_Button(static_cast<int>(Main_Btns::Lobby)); }

void LobbyManager::OnClick_Social_Ranking() { PlatformServices::Of(engine()).Game().ShowLeaderboardUI(); }

void LobbyManager::OnClick_Social_Ache() { PlatformServices::Of(engine()).Game().ShowAchievementsUI(); }

void LobbyManager::OnClick_Social_Friends() {
    GameRecords* records = PlatformServices::Of(engine()).Game().Records();
    auto* screens = engine().TryService<GameRecordScreens>();
    if (records != nullptr && screens != nullptr) screens->ShowFriends(*records);
}

// Shared by the two ranking replies, which differ in the array's key and in the reply name used
// for errors. Text that does not parse, or parses to something other than an object, throws
// std::runtime_error before any widget is touched, for example "Get_Ranking reply: not an object".
void LobbyManager::Fill_Ranking(const std::string& Result, const char* key, const char* reply) {
    std::string why;
    auto doc = reply_values::ParseJson(Result, &why);
    if (!doc || !doc->is_object()) throw std::runtime_error(std::string(reply) + " reply: " + (doc ? "not an object" : why));
    // 1.
    if (engine::ui::Sprite* s = Rank_Theme_Image.get()) s->spriteName(ThemeBadge(Current_Rank_Theme_));
    // 2.
    const auto list = doc->find(key);
    // A missing key or a value that is not an array counts as an empty list, so the rows are
    // hidden instead of the reply failing.
    const nlohmann::json entries = list != doc->end() && list->is_array() ? *list : nlohmann::json::array();
    engine::Object* view = Ranking_View.get();
    // Returning here also leaves the player's own row untouched.
    if (view == nullptr) return;
    if (auto* sv = view->GetComponent<engine::ui::ScrollView>()) sv->ResetPosition();
    // 3. The rows in the server's order; rows beyond the entries are hidden.
    if (view->transform().childCount() > 0) {
        engine::Object& rows = view->transform().GetChild(0)->object();
        // The rows are a fixed pool: with 3 entries, rows 0 to 2 are filled and the rest hidden;
        // entries past the last row are not shown.
        for (int i = 0; i < rows.transform().childCount(); ++i) {
            engine::Object& row = rows.transform().GetChild(i)->object();
            const bool shown = static_cast<std::size_t>(i) < entries.size();
            row.SetActive(shown);
            if (!shown) continue;
            if (auto* data = row.GetComponent<Ranker_Data>()) data->Set_Data(entries[static_cast<std::size_t>(i)]);
        }
    }
    // 4.
    if (engine::Object* mine = MyRankingObj.get()) {
        if (auto* data = mine->GetComponent<Ranker_Data>()) {
            // An absent or null MyRanking means the reply has no place for this player, and the
            // row gets None_User instead of keeping the data of an earlier reply.
            const auto my = doc->find("MyRanking");
            if (my != doc->end() && !my->is_null()) {
                data->Set_Data(*my);
            } else {
                data->None_User();
            }
        }
    }
}

void LobbyManager::Set_Rank_Data(const std::string& Result) { Fill_Ranking(Result, "Ranking", "Get_Ranking"); }

void LobbyManager::Execute_Friends_Ranking(const std::string& Result) {
    engine().log().Info("Friends ranking: " + Result);
    Fill_Ranking(Result, "Friends", "Friends_Ranking");
}

// ---- options -------------------------------------------------------------------------------------

void LobbyManager::Btn_Img_Change() {
    const Config& config = Config::ins();
    SetButtonSprite(Opt_Sound_Btn, config.SOUND_ON ? "button_sound_on" : "button_sound_off");
    SetButtonSprite(Opt_Bgm_Btn, config.BGM_ON ? "button_BGM_on" : "button_BGM_off");
}

void LobbyManager::Switch_Sound() {
    Config& config = Config::ins();
    config.SOUND_ON = !config.SOUND_ON;
    if (auto* prefs = engine().TryService<engine::Prefs>()) prefs->SetInt("Opt_SOUND", config.SOUND_ON ? 1 : 0);
    Btn_Img_Change();
}

void LobbyManager::Switch_BGM() {
    Config& config = Config::ins();
    config.BGM_ON = !config.BGM_ON;
    auto* prefs = engine().TryService<engine::Prefs>();
    // Unlike the sound switch, this one also starts or stops the music at once. Without a Prefs
    // service the choice still takes effect but is not stored.
    if (config.BGM_ON) {
        if (prefs != nullptr) prefs->SetInt("Opt_BGM", 1);
        AudioPlayer::Instance().PlayAudio_BGM();
    } else {
        if (prefs != nullptr) prefs->SetInt("Opt_BGM", 0);
        AudioPlayer::Instance().StopAudio_BGM();
    }
    Btn_Img_Change();
}

void LobbyManager::On_Sens_Change() {
    engine::ui::Slider* slider = Sens_Slider.get();
    if (slider == nullptr) return;
    // The slider's 0 to 1 is stored as 0.5 to 1.5, so the middle of the track, 0.5, gives 1.0.
    // Code that sets the slider from the stored value has to subtract the 0.5 again.
    if (auto* prefs = engine().TryService<engine::Prefs>()) prefs->SetFloat("Sens", slider->value() + 0.5f);
}

void LobbyManager::DoubleJumpOnOff() {
    // Held in the manager's flag alone: nothing is written to Prefs or Config here. Lit means on.
    isDoubleJump = !isDoubleJump;
    const Color c = isDoubleJump ? kOnColor : kOffColor;
    if (engine::ui::Sprite* s = doubleJumpOnOffBtn.get()) s->color(c);
    if (engine::ui::Label* l = doubleJumpOnOffText.get()) l->color(c);
}

void LobbyManager::PlayerColliderConfig() {
    // The new value is copied to Config at once, so the flag and USE_PLAYER_FAIL_COLLIDER agree
    // after each click. The colours run opposite to DoubleJumpOnOff's.
    isUseColl = !isUseColl;
    Config::ins().USE_PLAYER_FAIL_COLLIDER = isUseColl;
    // Lit while the probe is off.
    const Color c = isUseColl ? kOffColor : kOnColor;
    if (engine::ui::Sprite* s = inviBtn.get()) s->color(c);
    if (engine::ui::Label* l = inviLabel.get()) l->color(c);
}

void LobbyManager::Check_Login() {
    // A kind with no service behind it (no provider configured) says so, and its button rests.
    PlatformServices& services = PlatformServices::Of(engine());
    const bool google = services.Game().IsAvailable();
    const bool facebook = services.Facebook().IsAvailable();
    // mAuthenticating is read as "signed in" here and in Google_Btn, whatever its name suggests:
    // true offers "Sign out". The unavailable case is tested first and wins over it.
    SetFirstLabel(Google_Auth_Btn, !google ? kUnavailableLabel
                                           : GooglePlayManager::Instance().mAuthenticating ? "Sign out" : "Sign in");
    SetFirstLabel(FB_Auth_Btn, !facebook ? kUnavailableLabel : FBManager::Instance().isAuthed ? "Sign out" : "Sign in");
    if (auto* b = Google_Auth_Btn.get()) b->isEnabled(google);
    if (auto* b = FB_Auth_Btn.get()) b->isEnabled(facebook);
}

void LobbyManager::Google_Btn() {
    if (!PlatformServices::Of(engine()).Game().IsAvailable()) return;
    GooglePlayManager& gp = GooglePlayManager::Instance();
    if (!gp.mAuthenticating) {
        gp.Auth();
    } else {
        gp.LogOut();
        SetFirstLabel(Google_Auth_Btn, "Sign in");
    }
}

void LobbyManager::FB_Btn() {
    if (!PlatformServices::Of(engine()).Facebook().IsAvailable()) return;
    FBManager& fb = FBManager::Instance();
    if (!fb.isAuthed) {
        fb.Auth();
    } else {
        fb.LogOut();
        SetFirstLabel(FB_Auth_Btn, "Sign in");
    }
}

void LobbyManager::OnClick_Other_Games() {
    if (auto* app = engine().TryService<engine::Application>()) app->OpenURL(std::string(kStoreLink));
}

void LobbyManager::Execute_Share_ScreenShot() { FBManager::Instance().Share_ScreenShot(); }

// ---- language ------------------------------------------------------------------------------------

void LobbyManager::Build_Language_List() {
    engine::Engine& e = engine();
    engine::Object* list = Language_List.get();
    const engine::Object* button = Lan_Button.get();
    auto* l10n = e.TryService<engine::Localization>();
    // The list, the button template and the terms are all needed; without one of them the list is
    // left as it is. Past this point the old children are destroyed first, so a second call does
    // not double the languages.
    if (list == nullptr || button == nullptr || l10n == nullptr) return;
    for (const auto& ch : list->children()) e.Destroy(ch.get());
    for (const std::string& name : l10n->Languages()) {
        engine::Object* b = e.Instantiate(*button, list);
        b->SetName("Lan_" + name);
        b->transform().SetLocalScale(glm::vec3(1.0f));
        b->transform().SetLocalPosition(glm::vec3(0.0f, -70.0f, 0.0f));
        if (b->transform().childCount() > 0) {
            if (auto* label = b->transform().GetChild(0)->object().GetComponent<engine::ui::Label>()) label->term("L_" + name);
        }
        if (auto* btn = b->GetComponent<engine::ui::Button>()) {
            // The lambda holds a handle and its own copy of the name: a click after the manager is
            // gone finds null and does nothing, and the loop's reference need not outlive the
            // loop.
            btn->SetOnClick([self = handleAs<LobbyManager>(), name] {
                if (LobbyManager* l = self.get()) l->Change_Language(name);
            });
        }
    }
    // Each copy was given the same local position, so the grid has to spread them out once all are
    // in the list.
    if (auto* grid = list->GetComponent<engine::ui::Grid>()) grid->Reposition();
}

void LobbyManager::Language_Panel_On() {
    engine().log().Info("Language_Panel_On");
    Lobby_index = 2;
    Show(Language_Panel, true);
}

void LobbyManager::Change_Language(const std::string& Code) {
    engine::Engine& e = engine();
    // A language is stored only if the terms accept it, so a refused code leaves the earlier
    // choice in Prefs. The panel closes in both cases.
    if (auto* l10n = e.TryService<engine::Localization>(); l10n != nullptr && l10n->SetLanguage(Code)) {
        // Kept for the next start.
        if (auto* prefs = e.TryService<engine::Prefs>()) prefs->SetString(kLanguagePref, Code);
    }
    Language_Panel_Off();
}

void LobbyManager::Apply_Stored_Language() {
    engine::Engine& e = engine();
    auto* prefs = e.TryService<engine::Prefs>();
    auto* l10n = e.TryService<engine::Localization>();
    // With nothing stored the current language stays. A stored name that SetLanguage refuses is
    // logged and left in Prefs, so the warning comes again at the next call.
    if (prefs == nullptr || l10n == nullptr || !prefs->HasKey(kLanguagePref)) return;
    const std::string stored = prefs->GetString(kLanguagePref, "");
    if (!l10n->SetLanguage(stored)) e.log().Warning("Stored language '" + stored + "' is not in the terms; kept " + l10n->CurrentLanguage());
}

}  // namespace game
