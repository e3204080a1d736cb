/*
 * Plays one house ad at a time as a state machine that Poll moves along: Idle, Starting, Showing,
 * Finishing and back to Idle. Show posts the start request; Poll reads the reply, builds the
 * screen, measures the ad against the time it is given, posts the token once the length has run,
 * and reports the outcome through Answer. The elapsed time is the difference between Poll's own
 * arguments, so they must all come from one clock. The screen hangs under a single root object,
 * and UpdateScreen finds its moving parts there by name.
 */
#include "game/services/HouseAdService.h"

#include <cmath>

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/HttpClient.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"
#include "game/data/Sinfo.h"
#include "game/services/AdsAccount.h"

namespace game {
namespace {

using engine::Object;
using engine::ui::Color;

// Over the game's screens and the loading indicator, under the message popup.
constexpr int kAdDepth = 950;

struct Look {
    const char* creative;
    const char* line;
    Color back;
};

// Each creative the server hands out, drawn from the game's own themes.
constexpr Look kLooks[] = {
    {"Savanna", "Hop the Savanna herd!", Color(0.85f, 0.62f, 0.25f)},
    {"Jungle", "Ride through the Jungle!", Color(0.20f, 0.55f, 0.25f)},
    {"Glacier", "Slide across the Glacier!", Color(0.55f, 0.78f, 0.92f)},
    {"Volcano", "Dare the Volcano run!", Color(0.70f, 0.20f, 0.12f)},
    {"Boxes", "Open boxes, find new riders!", Color(0.45f, 0.30f, 0.65f)},
};

// A name the table does not have gets the first look, so an unknown creative still draws as
// Savanna.
const Look& LookOf(const std::string& creative) {
    for (const auto& l : kLooks)
        if (creative == l.creative) return l;
    return kLooks[0];
}

Object* UiChild(Object& parent, std::string name, glm::vec3 position = {0.0f, 0.0f, 0.0f}) {
    Object* o = parent.CreateChild(std::move(name));
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(position);
    return o;
}

engine::ui::Label* AddLabel(Object& o, std::string text, float w, float h, int fontSize, int depth) {
    auto* l = o.AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = depth;
    l->text(std::move(text));
    return l;
}

engine::ui::Sprite* AddSprite(Object& o, std::string sprite, float w, float h, Color color, int depth) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->spriteName(std::move(sprite));
    s->atlas("Common");
    s->width = w;
    s->height = h;
    s->color(color);
    s->depth = depth;
    return s;
}

}  // namespace

// The screen root is kept across scene loads, so it has to be taken down here. A result callback
// still pending is dropped without being called.
HouseAdService::~HouseAdService() { CloseScreen(); }

void HouseAdService::Initialize(const std::string&) {}

// Tells only that no ad is running. The server is not asked, so a refused view shows up later, as
// a Failed answer to Show.
bool HouseAdService::IsReady(std::string_view) const { return stage_ == Stage::Idle; }

void HouseAdService::Show(const ShowOptions& options) {
    // A second Show while an ad is running is answered inside this call and leaves the running ad
    // and its options untouched.
    if (stage_ != Stage::Idle) {
        if (options.resultCallback) options.resultCallback(ShowResult::Failed);
        return;
    }
    options_ = options;
    // A skipped ad leaves this flag set; without the reset the next ad would be skipped on its
    // first Poll in Showing.
    closeAsked_ = false;
    shownAt_.reset();
    const std::string userCode = AdsAccount::Of(engine_).User().User_Code();
    request_ = engine_.Service<engine::HttpClient>().PostForm(
        Sinfo::Get(engine_).Uri + std::string(common::servicepath::Ad_Start),
        {{std::string(common::field::User_Code), userCode},
         {std::string(common::servicefield::Ad_Type), std::to_string(options.purpose)}});
    stage_ = Stage::Starting;
}

void HouseAdService::Close() {
    // Only notes the wish, and the next Poll ends the ad, so the screen is not torn down from
    // inside its own button's click handler. The stage is tested too because closable_ keeps the
    // previous ad's value until the new ad's first UpdateScreen.
    if (stage_ == Stage::Showing && closable_) closeAsked_ = true;
}

void HouseAdService::Poll(double realtimeSeconds) {
    now_ = realtimeSeconds;
    switch (stage_) {
        case Stage::Idle: return;
        case Stage::Starting: {
            if (!request_->isDone()) return;
            nlohmann::json j;
            // Parsing runs with exceptions off: malformed text gives a discarded value, which is
            // not an object. A failed request or a rejected reply leaves j null, so all three end
            // in the no-fill branch below.
            if (request_->ok() && !common::IsRejectedReply(request_->text))
                j = nlohmann::json::parse(request_->text, nullptr, false);
            namespace sr = common::servicereply;
            // is_object has to be tested first, because value() throws on anything else. The token
            // and the length are required; a missing creative falls back to the first look, and a
            // missing Closable_After to 0, closable from the start.
            if (!j.is_object() || !j.contains(sr::Ad_Token) || !j[sr::Ad_Token].is_string() ||
                !j.value(sr::Length, nlohmann::json()).is_number()) {
                engine_.log().Warning("House ad: no fill (" +
                                      (request_->ok() ? std::string("the server refused the view") : request_->error) +
                                      ")");
                Answer(ShowResult::Failed);
                return;
            }
            token_ = j[sr::Ad_Token].get<std::string>();
            creative_ = j.value(sr::Creative, std::string(kLooks[0].creative));
            length_ = j[sr::Length].get<double>();
            closableAfter_ = j.value(sr::Closable_After, 0.0);
            // The ad's time starts when the reply is taken in, not at Show, so a slow server does
            // not shorten the ad.
            shownAt_ = now_;
            stage_ = Stage::Showing;
            OpenScreen();
            // Fills in the countdown and the close control at once; OpenScreen leaves the one
            // blank and the other inactive.
            UpdateScreen();
            return;
        }
        case Stage::Showing: {
            const double elapsed = now_ - *shownAt_;
            // With a length of 15 and Closable_After of 5, a close at 6 seconds gives Skipped on
            // the next Poll. A close first seen at 15 seconds or later is ignored and the view
            // goes on to be redeemed.
            if (closeAsked_ && elapsed < length_) {
                Answer(ShowResult::Skipped);
                return;
            }
            UpdateScreen();
            // The same tolerance as in UpdateScreen, so the ad ends on the Poll that brings the
            // countdown to 0.
            if (elapsed < length_ - 1e-6) return;
            const std::string userCode = AdsAccount::Of(engine_).User().User_Code();
            request_ = engine_.Service<engine::HttpClient>().PostForm(
                Sinfo::Get(engine_).Uri + std::string(common::servicepath::Ad_Finish),
                {{std::string(common::field::User_Code), userCode},
                 {std::string(common::servicefield::Ad_Token), token_}});
            // The screen stays up while the server redeems the view. Close does nothing in this
            // stage, so the outcome now rests on the reply alone.
            stage_ = Stage::Finishing;
            return;
        }
        case Stage::Finishing: {
            if (!request_->isDone()) return;
            const bool redeemed = request_->ok() && !common::IsRejectedReply(request_->text);
            if (!redeemed)
                engine_.log().Warning("House ad: the view was not redeemed (" +
                                      (request_->ok() ? std::string("refused") : request_->error) + ")");
            Answer(redeemed ? ShowResult::Finished : ShowResult::Failed);
            return;
        }
    }
}

// Ends the current view. The state is cleared before the callback runs, so the callback may call
// Show for another ad and find the service Idle. The callback is moved to a local first, because
// clearing options_, or a new Show writing to it, would otherwise destroy the function while it is
// needed.
void HouseAdService::Answer(ShowResult result) {
    CloseScreen();
    stage_ = Stage::Idle;
    request_.reset();
    token_.clear();
    auto callback = std::move(options_.resultCallback);
    options_ = {};
    if (callback) callback(result);
}

void HouseAdService::OpenScreen() {
    const Look& look = LookOf(creative_);
    Object* root = engine_.CreateObject("HouseAd_Screen");
    // The ad outlives a scene load that happens while it plays.
    engine_.DontDestroyOnLoad(root);
    root->SetLayer(engine::ui::kUiLayer);
    root->AddComponent<engine::ui::Panel>()->depth = kAdDepth;
    Object* back = UiChild(*root, "HouseAd_Back");
    // Depths within the panel: the background at 0, texts at 2, the close button at 3 and its
    // label at 4, so the button covers what it overlaps.
    AddSprite(*back, "dim", engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, look.back, 0);
    // The ad takes every touch but its close control's.
    back->AddComponent<engine::ui::TouchArea>()->size = {engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, 0.0f};
    AddLabel(*UiChild(*root, "HouseAd_Title", {0.0f, 260.0f, 0.0f}), "HERD HOPPER", 640.0f, 120.0f, 72, 2);
    AddLabel(*UiChild(*root, "HouseAd_Line", {0.0f, 60.0f, 0.0f}), look.line, 640.0f, 100.0f, 40, 2);
    AddLabel(*UiChild(*root, "HouseAd_Tag", {0.0f, -520.0f, 0.0f}), "Ad", 200.0f, 50.0f, 26, 2);
    AddLabel(*UiChild(*root, "HouseAd_Countdown", {250.0f, 560.0f, 0.0f}), "", 200.0f, 60.0f, 34, 2);
    Object* close = UiChild(*root, "HouseAd_Close", {250.0f, 560.0f, 0.0f});
    AddSprite(*close, "button_grey", 160.0f, 72.0f, Color::White(), 3);
    auto* btn = close->AddComponent<engine::ui::Button>();
    btn->normalSprite("button_grey");
    // The handler holds a bare this, so the screen must not outlive the service.
    btn->SetOnClick([this] { Close(); });
    AddLabel(*UiChild(*close, "HouseAd_Close_Label"), "Close", 150.0f, 60.0f, 28, 4);
    close->SetActive(false);
    screen_ = root;
}

void HouseAdService::UpdateScreen() {
    const double elapsed = shownAt_ ? now_ - *shownAt_ : 0.0;
    // (A frame's time may fall a hair short of a whole second in floating point.)
    secondsLeft_ = std::max(0, static_cast<int>(std::ceil(length_ - elapsed - 1e-6)));
    closable_ = elapsed >= closableAfter_;
    if (!screen_) return;
    engine::Transform* countdown = screen_->transform().Find("HouseAd_Countdown");
    engine::Transform* close = screen_->transform().Find("HouseAd_Close");
    if (countdown) {
        if (auto* l = countdown->object().GetComponent<engine::ui::Label>())
            l->text(secondsLeft_ > 0 ? std::to_string(secondsLeft_) : "");
        // The countdown sits where the close control comes up once the ad may be closed.
        countdown->SetLocalPosition({closable_ ? 60.0f : 250.0f, 560.0f, 0.0f});
    }
    if (close) close->object().SetActive(closable_);
}

void HouseAdService::CloseScreen() {
    // Clearing the pointer afterwards makes a repeated call do nothing, such as the destructor's
    // after an Answer.
    if (screen_) engine_.Destroy(screen_);
    screen_ = nullptr;
}

}  // namespace game
