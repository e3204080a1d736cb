// The box menu of the lobby manager: buying and opening boxes, the reveal, the debug gold grant.
#include <stdexcept>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Canvas.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Tween.h"
#include "game/data/ChaManager.h"
#include "game/data/Effect_info.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/LobbyTemplates.h"
#include "game/net/NetworkingManager.h"
#include "game/net/ReplyValues.h"
#include "game/rider/RiderTemplates.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "game/shell/AudioPlayer.h"

namespace game {

namespace {

using engine::ui::Color;
// LobbyManager.cpp defines the same grey for itself, and code in both files paints Box_Buy_Btn.
// Change the two together, or the disabled button's shade depends on which method painted it last.
const Color kGrey(0.47f, 0.47f, 0.47f, 1.0f);

namespace rv = reply_values;

// A reply the handler cannot read at all: the protocol client ends the game with its popup.
[[noreturn]] void Unreadable(const std::string& reply, const std::string& why) {
    throw std::runtime_error(reply + " reply: " + why);
}

// Both handlers here read their values through this before they store anything, so a reply with a
// missing or non-integer field throws while User still holds its old numbers.
int IntOrThrow(const nlohmann::json& j, std::string_view key, const char* reply) {
    std::string why;
    auto v = rv::JsonInt(j, key, &why);
    if (!v) Unreadable(reply, why);
    return *v;
}

// Destroyed children can stay in the parent's list for a while, marked as pending; DumpLobby skips
// them for that reason. Do not count the children right after this call to learn whether the
// parent is empty.
void ClearChildren(engine::Engine& e, const engine::Handle<engine::Object>& parent) {
    engine::Object* p = parent.get();
    if (p == nullptr) return;
    for (const auto& ch : p->children()) e.Destroy(ch.get());
}

// An unset handle, or one whose sprite is gone, is skipped, so a scene without some of the box
// pictures still runs the menu.
void SetSprite(const engine::Handle<engine::ui::Sprite>& s, const char* name) {
    if (engine::ui::Sprite* sprite = s.get()) sprite->spriteName(name);
}

void Show(const engine::Handle<engine::Object>& o, bool on) {
    if (engine::Object* obj = o.get()) obj->SetActive(on);
}

}  // namespace

// Buy and Open take turns: with at least one box waiting Open is shown and Buy hidden, with none
// it is the other way round. With 2 boxes and too little gold, Buy is painted grey and disabled
// but hidden, while Open is white and its label reads "x 2". It works from the stored User values,
// so store new numbers before calling it.
void LobbyManager::Refresh_Box_Count() {
    const User_Info& user = NetworkingManager::Instance().User();
    if (engine::ui::Button* buy = Box_Buy_Btn.get()) {
        // Gold equal to the price is enough.
        const bool on = user.User_Gold() >= kBoxPrice;
        buy->isEnabled(on);
        buy->defaultColor(on ? Color::White() : kGrey);
        buy->UpdateLook();
    }
    const bool boxes = user.Box_count() > 0;
    if (engine::ui::Button* open = Open_Btn.get()) {
        open->defaultColor(boxes ? Color::White() : kGrey);
        open->isEnabled(boxes);
        open->UpdateLook();
        open->object().SetActive(boxes);
        if (engine::Transform* count = open->object().transform().Find("Box_Count_Lbl")) {
            if (auto* l = count->object().GetComponent<engine::ui::Label>()) l->text("x " + std::to_string(user.Box_count()));
        }
    }
    if (engine::ui::Button* buy = Box_Buy_Btn.get()) buy->object().SetActive(!boxes);
}

// The gold check here sets the button's look and nothing else; the purchase request goes out
// whatever its result. No gold is deducted and no box is added locally.
void LobbyManager::On_Click_Buy_Box() {
    const bool on = NetworkingManager::Instance().User().User_Gold() >= kBoxPrice;
    if (engine::ui::Button* buy = Box_Buy_Btn.get()) {
        buy->isEnabled(on);
        buy->defaultColor(on ? Color::White() : kGrey);
        buy->UpdateLook();
    }
    NetworkingManager::Instance().Protocol_Buy_Box();
}

// Nothing on the screen changes yet: the reveal is started by Execute_Open_Box, from the text of
// the reply.
void LobbyManager::On_Click_Open_Box() { NetworkingManager::Instance().Protocol_Box_Open(); }

// Puts the menu back to a closed, empty box. It runs when the box menu opens and when the player
// taps the blocker over a finished reveal. The sequences are stopped first, because a reveal still
// in its flash wait would otherwise resume and show the blocker and its content again.
void LobbyManager::Reset_Box_View() {
    // A reveal left by the back key does not wait behind the menu for a tap that cannot come.
    StopSequence("B_Open_Char");
    StopSequence("B_Open_Effect");
    StopSequence("B_Open_Nothing");
    Show(Box_Block, false);
    Show(Box_Flash_Effect, false);
    Show(Box_Back_Effect, false);
    ClearChildren(engine(), New_Cha_Parent);
    SetSprite(Box_Image, "box_box");
    SetSprite(Box_Back, "box_box");
}

// Checks the whole reply, stores it, then picks the reveal. For {"Gold": 500, "Box_Count": 1,
// "New_Char": 7} the user ends with 500 gold and one box, and B_Open_Char(7) starts. If New_Char
// is null or absent, New_Effect is read instead and has to be an integer. Keep the reads above the
// stores, so that a bad reply changes nothing.
void LobbyManager::Execute_Open_Box(const std::string& Result) {
    engine::Engine& e = engine();
    std::string why;
    auto reply = rv::ParseJson(Result, &why);
    // why is filled by a failed parse; text that parses but is, say, an array gets the fixed
    // reason, giving "Box reply: not an object".
    if (!reply || !reply->is_object()) Unreadable("Box", reply ? "not an object" : why);
    // 1.
    const int gold = IntOrThrow(*reply, "Gold", "Box");
    const int count = IntOrThrow(*reply, "Box_Count", "Box");
    const auto newChar = reply->find("New_Char");
    // The test is for presence, not for value: an id of 0 still counts as a character, an explicit
    // null does not.
    const bool isChar = newChar != reply->end() && !newChar->is_null();
    const int id = isChar ? IntOrThrow(*reply, "New_Char", "Box") : IntOrThrow(*reply, "New_Effect", "Box");
    User_Info& user = NetworkingManager::Instance().User();
    user.User_Gold(gold);
    user.Box_count(count);
    // 2.
    AudioPlayer::Instance().PlayAudio_EffectSound(AudioPlayer::EffectSound::BoxOpen);
    // Refresh_Gold also recolours the icon and label on the buy button, which Refresh_Box_Count
    // leaves alone; the latter decides which of the two buttons is visible. Both are needed after
    // a reply.
    Refresh_Gold();
    Refresh_Box_Count();
    SetSprite(Box_Image, "box_box");
    ClearChildren(e, New_Cha_Parent);
    // 3.
    if (auto* prefs = e.TryService<engine::Prefs>()) {
        // n is the number of boxes opened before this one, so 9 means the tenth box and 29 the
        // thirtieth. Testing for equality reports each achievement as the counter passes it, not
        // on every later box. Without a Prefs service nothing is counted.
        const int n = prefs->GetInt("Box_Open_Count", 0);
        prefs->SetInt("Box_Open_Count", n + 1);
        if (n == 29) ReportAchievement(service_ids::kBox30Achievement);
        if (n == 9) ReportAchievement(service_ids::kBox10Achievement);
    }
    // 4.
    lastRevealId = id;
    // The three reveals run under different names, so each has to be stopped by its own. One left
    // running would go on changing the same sprites, blocker and content parent as the new one.
    StopSequence("B_Open_Char");
    StopSequence("B_Open_Effect");
    StopSequence("B_Open_Nothing");
    ChaManager& catalogue = ChaManager::Instance();
    if (isChar) {
        // Gold and box count are already stored here, so an unknown id costs the player the
        // content but not the correct totals. lastRevealId keeps the unknown id, for the dump to
        // show.
        if (catalogue.Find_Cha(id) == nullptr) {
            e.log().Error("Box reply names character " + std::to_string(id) + ", which is not in the catalogue");
            StartSequence("B_Open_Nothing", B_Open_Nothing());
            return;
        }
        StartSequence("B_Open_Char", B_Open_Char(id));
    } else {
        if (catalogue.Find_Tail(id) == nullptr) {
            e.log().Error("Box reply names tail effect " + std::to_string(id) + ", which is not in the catalogue");
            StartSequence("B_Open_Nothing", B_Open_Nothing());
            return;
        }
        StartSequence("B_Open_Effect", B_Open_Effect(id));
    }
}

engine::Sequence LobbyManager::B_Open_Nothing() {
    // The box opens on nothing: no content, no list changes, the blocker lets the player close it.
    lastRevealKind = "unknown";
    lastRevealNew = false;
    Show(Box_Block, true);
    SetSprite(Box_Image, "box_box_in_01");
    // This wait is also what makes the function a coroutine: it has no other co_await or
    // co_return, and without one it would be an ordinary function that returns no Sequence.
    co_await engine::NextFrame();
}

namespace {

// Shows the flash and rewinds its tweens before playing them, since after an earlier reveal they
// stand at their end. A missing tween is skipped and the other still plays.
void PlayFlash(const engine::Handle<engine::Object>& flash) {
    engine::Object* o = flash.get();
    if (o == nullptr) return;
    o->SetActive(true);
    if (auto* a = o->GetComponent<engine::ui::TweenAlpha>()) {
        a->ResetToBeginning();
        a->PlayForward();
    }
    if (auto* s = o->GetComponent<engine::ui::TweenScale>()) {
        s->ResetToBeginning();
        s->PlayForward();
    }
}

// Both lines are set by term, a key such as "Char_7", not by finished words. The children are
// found by name and independently, so a blocker without one of them still shows the other.
void SetRevealText(const engine::Handle<engine::Object>& block, const std::string& term, const std::string& nameTerm) {
    engine::Object* b = block.get();
    if (b == nullptr) return;
    if (engine::Transform* t = b->transform().Find("Reveal_Text")) {
        if (auto* l = t->object().GetComponent<engine::ui::Label>()) l->term(term);
    }
    if (engine::Transform* t = b->transform().Find("Reveal_Name")) {
        if (auto* l = t->object().GetComponent<engine::ui::Label>()) {
            if (nameTerm.empty()) {
                l->text("");
            } else {
                l->term(nameTerm);
            }
        }
    }
}

}  // namespace

// Plays the flash, puts the model in place after the wait, then records ownership and sets the
// texts. The end of the sequence hides just the flash: model, blocker and back effect stay until
// Reset_Box_View clears them.
engine::Sequence LobbyManager::B_Open_Char(int New_Char_id) {
    engine::Engine& e = engine();
    // 1.
    PlayFlash(Box_Flash_Effect);
    co_await engine::WaitForSeconds(kRevealFlashSeconds);
    // 2.
    Show(Box_Block, true);
    Show(Box_Back_Effect, true);
    ClearChildren(e, New_Cha_Parent);
    SetSprite(Box_Image, "box_box_in_01");
    ChaManager& catalogue = ChaManager::Instance();
    Cha_Info* cha = catalogue.Find_Cha(New_Char_id);
    if (cha == nullptr) co_return;  // checked before the start; the catalogue does not change
    if (engine::Object* parent = New_Cha_Parent.get()) {
        engine::Object* model = e.Instantiate(*RiderTemplates::Of(e).LoadModel(cha->Cha_Modelname, cha->Cha_ID), parent);
        model->SetName(cha->Cha_Modelname + "(Clone)");
        if (auto* box = model->GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
        model->SetLayerRecursively(engine::ui::kUiLayer);
        model->transform().SetLocalScale(glm::vec3(kRevealModelScale));
        model->transform().SetLocalPosition(glm::vec3(0.0f));
        model->transform().SetLocalRotation(LobbyTemplates::kEntryPose);
        model->AddComponent<EntryTurn>()->centred = true;
    }
    // 3.
    lastRevealKind = "character";
    // Taken before Set_Cha_Got records the character as owned; later a new one could not be told
    // from a duplicate.
    lastRevealNew = !cha->isGot;
    if (cha->isGot) {
        e.log().Info("Already Get");
        SetRevealText(Box_Block, "Box_AlreadyOwned", "Char_" + std::to_string(cha->Cha_ID));
    } else {
        e.log().Info("New Character!");
        catalogue.Set_Cha_Got(cha->Cha_ID);
        if (engine::Object* grid = Character_Grid()) {
            // The list entry is found by its object name, so the names given to the entries of the
            // character grid must keep the form model name plus "(Clone)". If none matches, the
            // character is still owned but its entry keeps the dark look.
            if (engine::Transform* entry = grid->transform().Find(cha->Cha_Modelname + "(Clone)")) {
                Paint_Character_Entry(entry->object(), true);
            }
        }
        SetRevealText(Box_Block, "Box_New", "Char_" + std::to_string(cha->Cha_ID));
    }
    // 4.
    SetSprite(Box_Back, "box_box_in_02");
    co_await engine::WaitForSeconds(kRevealContentSeconds);
    // 5.
    Show(Box_Flash_Effect, false);
    co_await engine::NextFrame();
}

// Follows the steps of B_Open_Char, with the shown object built here from a mesh renderer instead
// of a rider template, and placed 110 units higher.
engine::Sequence LobbyManager::B_Open_Effect(int New_Effect_Id) {
    engine::Engine& e = engine();
    PlayFlash(Box_Flash_Effect);
    co_await engine::WaitForSeconds(kRevealFlashSeconds);
    Show(Box_Block, true);
    Show(Box_Back_Effect, true);
    ClearChildren(e, New_Cha_Parent);
    SetSprite(Box_Image, "box_box_in_01");
    ChaManager& catalogue = ChaManager::Instance();
    Tail_Info* tail = catalogue.Find_Tail(New_Effect_Id);
    if (tail == nullptr) co_return;
    if (engine::Object* parent = New_Cha_Parent.get()) {
        // The tail's own model, as large as a revealed character.
        engine::Object* shown = parent->CreateChild(tail->Tail_Modelname + "(Clone)");
        shown->SetLayer(engine::ui::kUiLayer);
        shown->transform().SetLocalPosition(glm::vec3(0.0f, 110.0f, 0.0f));
        shown->transform().SetLocalScale(glm::vec3(kRevealTailScale));
        shown->transform().SetLocalRotation(LobbyTemplates::kEntryPose);
        shown->AddComponent<EntryTurn>()->centred = true;
        auto* mesh = shown->AddComponent<engine::render::MeshRenderer>();
        mesh->kind = engine::render::PrimitiveKind::Sphere;
        mesh->meshName = tail->Tail_Modelname;
        mesh->material = kColorMat;
        mesh->color = engine::render::Color(1.0f, 1.0f, 1.0f, 1.0f);
    }
    lastRevealKind = "effect";
    lastRevealNew = !tail->isGot;
    const std::string nameTerm = "Effect_" + std::to_string(tail->Tail_ID);
    if (tail->isGot) {
        e.log().Info("Already Get");
        SetRevealText(Box_Block, "Box_AlreadyOwned", nameTerm);
    } else {
        e.log().Info("New Effect!");
        catalogue.Set_Tail_Got(tail->Tail_ID);
        // All effect entries are repainted, not just the new one. Selectable is used instead of
        // isGot so that the random entry keeps its unlocked look.
        for (const auto& h : Effect_Objs) {
            if (engine::Object* entry = h.get()) {
                const auto* info = entry->GetComponent<Effect_info>();
                if (info != nullptr && info->info != nullptr) Paint_Effect_Entry(*entry, Selectable(*info->info));
            }
        }
        SetRevealText(Box_Block, "Box_New", nameTerm);
    }
    SetSprite(Box_Back, "box_box_in_02");
    co_await engine::WaitForSeconds(kRevealContentSeconds);
    Show(Box_Flash_Effect, false);
    co_await engine::NextFrame();
}

void LobbyManager::OnClick_Box_Block() { Reset_Box_View(); }

void LobbyManager::End_Box_Effect() { Show(Box_Effect, false); }

// Permission is asked again at the click, because the button may still be visible from an earlier
// visit to the debug page. Without it the button hides itself and nothing is sent.
void LobbyManager::Gold_Cheat() {
    NetworkingManager& net = NetworkingManager::Instance();
    if (!net.Cheats_Allowed()) {
        Show(Gold_Cheat_Btn, false);
        return;
    }
    net.Protocol_Cheat_Gold();
}

void LobbyManager::Refuse_Cheat_Gold() { Show(Gold_Cheat_Btn, false); }

void LobbyManager::Execute_Cheat_Gold(const std::string& Result) {
    std::string why;
    auto reply = rv::ParseJson(Result, &why);
    if (!reply || !reply->is_object()) Unreadable("Gold_Cheat", reply ? "not an object" : why);
    // The key is UserGold here, while the box reply calls it Gold.
    NetworkingManager::Instance().User().User_Gold(IntOrThrow(*reply, "UserGold", "Gold_Cheat"));
    Refresh_Gold();
    Refresh_Box_Count();
}

}  // namespace game
