/*
 * Steps the player through tutorial pages while the game's time is stopped. CallTutorial freezes
 * the game and shows one page, each tap reaches Tuto_TouchFunc, which either moves that page to
 * its next picture or calls EndTutorial, and EndTutorial undoes the freeze and may open the next
 * page. tutoNum says which page a tap belongs to; isBefore and tutoFever_Se say how far that page
 * has got. CharHandPhase animates the character and the hand meanwhile and has to be restarted
 * whenever charPhaseNum changes.
 */
#include "game/run_ui/TutoManager.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/run_ui/UiBuild.h"
#include "game/shell/AudioPlayer.h"
#include "game/shell/GameManager.h"

namespace game {

namespace {

using engine::Object;
using engine::ui::Color;
namespace ub = uibuild;

const glm::vec3 kCharPos{224.0f, 335.0f, 0.0f};
// The fever page places the character 51 units further up than the other pages do.
const glm::vec3 kCharPosFever{224.0f, 386.0f, 0.0f};

void SetState(GameState state) { GameManager::Instance().SetState(state); }

// An empty handle is skipped, so a page that lacks a part can still open and close.
void Show(const engine::Handle<Object>& o, bool on) {
    if (o) o->SetActive(on);
}

// The first frame of a pair of character frames: 0 (fright), 2 (cry), 4 (face).
int FirstFrameOf(int phase) {
    if (phase == 1) return 0;
    if (phase == 2) return 2;
    return 4;
}

}  // namespace

TutoManager& TutoManager::Instance() { return engine::Engine::Current().GetManager<TutoManager>(); }

// An empty result tells EndTutorial that there is nothing to store for the page.
std::string_view TutoManager::PrefsKey(int page) {
    switch (page) {
        case 0: return "onTutoPrefs_Drag";
        case 3: return "onTutoPrefs_Lion";
        case 4: return "onTutoPrefs_Eagle";
        case 5: return "onTutoPrefs_WindEffect";
        default: return {};
    }
}

void TutoManager::Awake() {
    engine::Engine& e = engine();
    // The manager outlives scene changes, so a newly built scene can bring a second one. The
    // newcomer removes its object before registering or building anything, and the first keeps its
    // state.
    if (TutoManager* existing = e.TryManager<TutoManager>(); existing != nullptr && existing != this) {
        e.Destroy(&object());
        return;
    }
    e.RegisterManager(this);
    e.DontDestroyOnLoad(&object());
    // Pages already linked to the fields are kept. One missing handle among these four is enough
    // to build the whole layout.
    if (!tutoPanel || !tuto_DragPanel || !tuto_Char || !tuto_Hand) BuildLayout();
}

void TutoManager::Start() {
    csChar = FindHudRider(engine());
    // Fetches the sprites from the objects again, replacing the handles that BuildLayout stored.
    // An object without a sprite gives an empty handle, which the frame setters skip.
    auto spriteOf = [](const engine::Handle<Object>& o) {
        auto* s = o ? o->GetComponent<engine::ui::Sprite>() : nullptr;
        return s != nullptr ? s->handleAs<engine::ui::Sprite>() : engine::Handle<engine::ui::Sprite>();
    };
    tuto_CharUISprite = spriteOf(tuto_Char);
    tuto_HandUISprite = spriteOf(tuto_Hand);
    // The order matters: FirstFrameOf returns 0, 2 or 4 as the start of a pair, and CharHandPhase
    // alternates between that index and the one after it.
    tuto_CharSpriteString = {"tutorial_character_fright_01", "tutorial_character_fright_02",
                             "tutorial_character_cryy_01",   "tutorial_character_cryy_02",
                             "tutorial_character_face_01",   "tutorial_character_face_02"};
    tuto_HandSpriteString = {"mouse_icon_01", "mouse_icon_02"};
}

// The rider may not have existed in Start, so the search is repeated until it succeeds; the result
// can still be null.
HudRider* TutoManager::Rider() {
    if (!csChar) csChar = FindHudRider(engine());
    return csChar.get();
}

engine::Handle<Object> TutoManager::PagePanel(int page) const {
    switch (page) {
        case 0: return tuto_DragPanel;
        case 1: return tuto_CollTerrainPanel;
        case 2: return tuto_FeverPanel;
        case 3: return tuto_CollLionPanel;
        case 4: return tuto_CollEaglePanel;
        case 5: return tuto_WindEffectPanel;
        default: return {};
    }
}

// Exactly one picture stays on when shown is a valid index; with an index outside the list all of
// them are hidden.
void TutoManager::ShowImages(const std::vector<engine::Handle<Object>>& images, int shown) {
    for (std::size_t i = 0; i < images.size(); ++i) Show(images[i], static_cast<int>(i) == shown);
}

// The number is recorded even if no sprite can be changed, for instance before Start has filled
// the name list. charFrame() therefore reports the requested frame.
void TutoManager::SetCharFrame(int frame) {
    charFrame_ = frame;
    if (tuto_CharUISprite && frame >= 0 && static_cast<std::size_t>(frame) < tuto_CharSpriteString.size()) {
        tuto_CharUISprite->spriteName(tuto_CharSpriteString[static_cast<std::size_t>(frame)]);
    }
}

void TutoManager::SetHandFrame(int frame) {
    handFrame_ = frame;
    if (tuto_HandUISprite && frame >= 0 && static_cast<std::size_t>(frame) < tuto_HandSpriteString.size()) {
        tuto_HandUISprite->spriteName(tuto_HandSpriteString[static_cast<std::size_t>(frame)]);
    }
}

void TutoManager::CallTutorial(int _num) {
    if (_num < 0 || _num >= kPageCount) {
        // There is no such page: opening it would freeze the game with nothing to tap.
        engine().log().Error("TutoManager: no tutorial page " + std::to_string(_num));
        return;
    }
    // Taps are routed by tutoNum, so it has to name the page before the overlay can be tapped.
    tutoNum = _num;
    SetState(GameState::TutorialPopup);
    // Everything set from here to the overlay has its counterpart in EndTutorial: time scale,
    // music volume, the rider's flag and the panel. A change on one side needs the same on the
    // other.
    engine().SetTimeScale(0.0);
    AudioPlayer::Instance().VolumeDOWN_BGM();
    if (HudRider* rider = Rider()) rider->SetOnTutorial(true);
    Show(tutoPanel, true);

    glm::vec3 charPos = kCharPos;
    switch (_num) {
        case 0: Show(tuto_DragPanel, true); break;
        case 1:
            Show(tuto_CollTerrainPanel, true);
            ShowImages(tuto_CollTerrain_Img, 0);
            // The phase picks the character's pair of frames: 1 starts at frame 0, 2 at frame 2
            // and 3 at frame 4. It must be set before CharHandPhase starts, which reads it once.
            charPhaseNum = 1;
            break;
        case 2:
            Show(tuto_FeverPanel, true);
            ShowImages(tuto_Fever_Img, 0);
            // The first gauge starts at 0.7 and the second empty; the taps in Tuto_TouchFunc raise
            // them to 0.9 and then 1.0. Both are set here so that a replay does not begin with
            // full gauges.
            if (tuto_FeverGauge_Front1) tuto_FeverGauge_Front1->fillAmount(0.7f);
            if (tuto_FeverGauge_Front2) tuto_FeverGauge_Front2->fillAmount(0.0f);
            tutoFever_Se = 0;
            charPos = kCharPosFever;
            charPhaseNum = 3;
            break;
        case 3:
            Show(tuto_CollLionPanel, true);
            ShowImages(tuto_CollLion_Img, 0);
            charPhaseNum = 1;
            break;
        case 4:
            Show(tuto_CollEaglePanel, true);
            ShowImages(tuto_CollEagle_Img, 0);
            charPhaseNum = 1;
            break;
        case 5:
            Show(tuto_WindEffectPanel, true);
            ShowImages(tuto_WindEffect_Img, 0);
            charPhaseNum = 3;
            break;
        default: break;
    }
    if (_num == 0) return;  // the drag page has neither the character nor the hand

    if (tuto_Char) tuto_Char->transform().SetLocalPosition(charPos);
    Show(tuto_Char, true);
    Show(tuto_Hand, true);
    SetCharFrame(FirstFrameOf(charPhaseNum));
    SetHandFrame(0);
    // A sequence left from an earlier page would go on cycling that page's frames.
    StopSequence("CharHandPhase");
    StartSequence("CharHandPhase", CharHandPhase());
    // The first picture is showing, so the next tap on a two-picture page changes the picture
    // instead of closing it. The fever page uses tutoFever_Se for this.
    isBefore = true;
}

// Closes the page first and only then decides what follows, because CallTutorial sets the freeze
// up again from scratch. In between, the time scale is 1, but only within this one call.
void TutoManager::EndTutorial(int _num) {
    tutoNum = _num;
    Show(PagePanel(_num), false);
    // The mark is stored on closing, not on opening, so a page that was left unfinished does not
    // count as seen.
    if (std::string_view key = PrefsKey(_num); !key.empty()) {
        if (auto* prefs = engine().TryService<engine::Prefs>()) prefs->SetInt(key, 1);
    }
    if (_num != 0) {
        Show(tuto_Char, false);
        Show(tuto_Hand, false);
        StopSequence("CharHandPhase");
    }

    Show(tutoPanel, false);
    engine().SetTimeScale(1.0);
    AudioPlayer::Instance().VolumeUP_BGM();
    if (HudRider* rider = Rider()) rider->SetOnTutorial(false);
    // The usual outcome for a page opened during a run; the branches below replace this state when
    // the pages came from somewhere else.
    SetState(GameState::Run);

    // From the lobby each closed page opens its successor right here. After page 5 tutoNum becomes
    // 6, which equals kPageCount, so the lobby is restored; Tuto_TouchFunc ignores that number.
    if (isLobby) {
        tutoNum += 1;
        if (tutoNum >= kPageCount) {
            SetState(GameState::Lobby);
            if (HudLobbyRef lobby = FindHudLobby(engine())) lobby->Lobby_Tutorial_Off();
        } else {
            CallTutorial(tutoNum);
        }
    } else if (_num == 2) {
        // Page 2 is the last of the first-run row, so the rider is told that the row has closed.
        if (HudRider* rider = Rider()) rider->Tuto_DragTerrainFeverClose();
        // The first-run pages open from the tap on the start line, before any run: the game is
        // back in the lobby, where the back key belongs to the lobby, not to a pause.
        SetState(GameState::Lobby);
    }
}

void TutoManager::Tuto_TouchFunc() {
    switch (tutoNum) {
        case 0:
            EndTutorial(0);
            // With isLobby set, EndTutorial(0) has already opened page 1. Opening it here as well
            // would start the page twice.
            if (!isLobby) CallTutorial(1);
            break;
        case 1:
            // The first tap swaps the picture and clears isBefore; the second closes the page.
            // Pages 3 to 5 work the same way but open nothing afterwards.
            if (isBefore) {
                Tuto_CollTerrainChange();
            } else {
                EndTutorial(1);
                if (!isLobby) CallTutorial(2);
            }
            break;
        case 2:
            // Three taps lead through this page: the first raises gauge one to 0.9 and shows
            // picture 1, the second fills gauge two and shows picture 2, the third closes the
            // page.
            if (tutoFever_Se == 0) {
                if (tuto_FeverGauge_Front1) tuto_FeverGauge_Front1->fillAmount(0.9f);
                Tuto_FeverChange(0);
            } else if (tutoFever_Se == 1) {
                if (tuto_FeverGauge_Front2) tuto_FeverGauge_Front2->fillAmount(1.0f);
                Tuto_FeverChange(1);
            } else {
                EndTutorial(2);
            }
            break;
        case 3:
            if (isBefore) {
                Tuto_CollLionChange();
            } else {
                EndTutorial(3);
            }
            break;
        case 4:
            if (isBefore) {
                Tuto_CollEagleChange();
            } else {
                EndTutorial(4);
            }
            break;
        case 5:
            if (isBefore) {
                Tuto_WindEffectChange();
            } else {
                EndTutorial(5);
            }
            break;
        default: break;
    }
}

// Stops the animation before the switch and starts it afterwards, so that it picks up the new
// phase. charFrame has to be the first frame of that phase, 2 for phase 2 or 0 for phase 1;
// otherwise the character would jump when the sequence sets its own first frame.
void TutoManager::ChangeToSecondImage(const std::vector<engine::Handle<Object>>& images, int charFrame, int phase) {
    StopSequence("CharHandPhase");
    ShowImages(images, 1);
    SetCharFrame(charFrame);
    SetHandFrame(0);
    isBefore = false;
    charPhaseNum = phase;
    StartSequence("CharHandPhase", CharHandPhase());
}

void TutoManager::Tuto_CollTerrainChange() { ChangeToSecondImage(tuto_CollTerrain_Img, 2, 2); }
void TutoManager::Tuto_CollLionChange() { ChangeToSecondImage(tuto_CollLion_Img, 2, 2); }
void TutoManager::Tuto_CollEagleChange() { ChangeToSecondImage(tuto_CollEagle_Img, 2, 2); }
void TutoManager::Tuto_WindEffectChange() { ChangeToSecondImage(tuto_WindEffect_Img, 0, 1); }

void TutoManager::Tuto_FeverChange(int _num) {
    StopSequence("CharHandPhase");
    // 0 leads to picture 1 and stage 1, any other number to picture 2 and stage 2. The stage can
    // therefore not run past the three pictures.
    const int s = _num == 0 ? 0 : 1;
    ShowImages(tuto_Fever_Img, s + 1);
    // Frame 4 matches phase 3, which CallTutorial set for this page and which stays in force here.
    SetCharFrame(4);
    tutoFever_Se = s + 1;
    SetHandFrame(0);
    StartSequence("CharHandPhase", CharHandPhase());
}

engine::Sequence TutoManager::CharHandPhase() {
    // Read once, at the start: a later change of charPhaseNum has no effect on a sequence that is
    // already running.
    const int first = FirstFrameOf(charPhaseNum);
    int frame = first;
    int hand = 0;
    double accumulated = 0.0;
    SetCharFrame(frame);
    SetHandFrame(hand);
    for (;;) {
        co_await engine::NextFrame();
        // The game's time stands still while a page shows: count real time.
        accumulated += engine().time().unscaledDeltaTime;
        // The tolerance lets a sum that falls a rounding error short of half a second still count.
        if (accumulated + engine::kTimeEpsilon >= kPhaseSeconds) {
            frame += 1;
            // Keeps to the pair: with first at 2 the frames run 2, 3, 2, 3.
            if (frame > first + 1) frame = first;
            hand = hand == 0 ? 1 : 0;
            SetCharFrame(frame);
            SetHandFrame(hand);
            // The excess is dropped, not carried over. With frames of 0.2 seconds the change comes
            // at 0.6, and the next one 0.6 after that.
            accumulated = 0.0;
        }
    }
}

bool TutoManager::CallMethod(std::string_view name) {
    // Lists only methods without parameters; those that take a page or stage number are called
    // directly. Names not found here go on to the base class.
    static const engine::MethodTable<TutoManager> table{
        {"Tuto_TouchFunc", &TutoManager::Tuto_TouchFunc},
        {"Tuto_CollTerrainChange", &TutoManager::Tuto_CollTerrainChange},
        {"Tuto_CollLionChange", &TutoManager::Tuto_CollLionChange},
        {"Tuto_CollEagleChange", &TutoManager::Tuto_CollEagleChange},
        {"Tuto_WindEffectChange", &TutoManager::Tuto_WindEffectChange},
        {"CharHandPhase", &TutoManager::CharHandPhase},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

// ---- layout ---------------------------------------------------------------------------------------

void TutoManager::BuildLayout() {
    Object& root = object();
    root.SetLayer(engine::ui::kUiLayer);

    Object* overlay = ub::PanelChild(root, "tutoPanel", PlayUIManager::kTutorialDepth);
    ub::AddSprite(*overlay, "dim", engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, Color(0.0f, 0.0f, 0.0f, 0.7f));
    auto* area = overlay->AddComponent<engine::ui::TouchArea>();
    // The area covers the whole canvas, so a tap anywhere steps the page.
    area->size = {engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, 0.0f};
    // Captures a handle instead of this, so a click that arrives after the manager is gone does
    // nothing.
    area->onClick = [self = handleAs<TutoManager>()] {
        if (TutoManager* t = self.get()) t->Tuto_TouchFunc();
    };

    auto page = [&](const char* name, const char* text) {
        Object* p = ub::Child(*overlay, name);
        ub::AddLabel(*ub::Child(*p, std::string(name) + "_Text", {0.0f, -380.0f, 0.0f}), text, 620.0f, 200.0f, 34, 3);
        return p;
    };
    // The number joins the prefix for both the object and its sprite, as in
    // "tuto_CollTerrain_Img_0". All pictures of a page lie at the same spot, which is why
    // ShowImages has to leave just one on.
    auto images = [&](Object& p, const char* prefix, int count) {
        std::vector<engine::Handle<Object>> out;
        for (int i = 0; i < count; ++i) {
            const std::string n = std::string(prefix) + "_" + std::to_string(i);
            Object* img = ub::Child(p, n, {0.0f, 60.0f, 0.0f});
            ub::AddSprite(*img, n, 600.0f, 600.0f, Color::White(), 1);
            out.push_back(img->handle());
        }
        return out;
    };

    Object* drag = page("tuto_DragPanel", "Drag left and right to steer where you land.");
    ub::AddSprite(*ub::Child(*drag, "tuto_Drag_Img", {0.0f, 60.0f, 0.0f}), "tuto_Drag_Img", 600.0f, 600.0f,
                  Color::White(), 1);
    Object* terrain = page("tuto_CollTerrainPanel", "Walls, holes and the ground end the run.");
    tuto_CollTerrain_Img = images(*terrain, "tuto_CollTerrain_Img", 2);
    Object* feverP = page("tuto_FeverPanel", "Ten perfect landings fill the fever gauge.");
    tuto_Fever_Img = images(*feverP, "tuto_Fever_Img", 3);
    Object* gauges = ub::Child(*feverP, "tuto_FeverGauge", {0.0f, -250.0f, 0.0f});
    // Both gauges share one place and size. The second has the higher depth, 3 against 2, so it
    // covers the first as it fills.
    auto* front1 = ub::AddFilled(*ub::Child(*gauges, "tuto_FeverGauge_Front1"), "fever_gauge_front1", 500.0f, 36.0f,
                                 0.0f, 2);
    auto* front2 = ub::AddFilled(*ub::Child(*gauges, "tuto_FeverGauge_Front2"), "fever_gauge_front2", 500.0f, 36.0f,
                                 0.0f, 3);
    Object* lion = page("tuto_CollLionPanel", "Do not land on a hungry predator, or near a bush.");
    tuto_CollLion_Img = images(*lion, "tuto_CollLion_Img", 2);
    Object* eagle = page("tuto_CollEaglePanel", "Watch out for the eagle.");
    tuto_CollEagle_Img = images(*eagle, "tuto_CollEagle_Img", 2);
    Object* wind = page("tuto_WindEffectPanel", "The wind pushes you sideways.");
    tuto_WindEffect_Img = images(*wind, "tuto_WindEffect_Img", 2);

    Object* character = ub::Child(*overlay, "tuto_Char", kCharPos);
    // Depths 4 and 5 put the character and the hand in front of the pictures at 1 and the gauges
    // at 2 and 3.
    auto* charSprite = ub::AddSprite(*character, "tutorial_character_fright_01", 220.0f, 220.0f, Color::White(), 4);
    Object* hand = ub::Child(*overlay, "tuto_Hand", {0.0f, -200.0f, 0.0f});
    auto* handSprite = ub::AddSprite(*hand, "mouse_icon_01", 120.0f, 120.0f, Color::White(), 5);

    // Awake checks four of these handles to tell whether a layout exists, so they must all be
    // filled before this method returns.
    tutoPanel = overlay->handle();
    tuto_DragPanel = drag->handle();
    tuto_CollTerrainPanel = terrain->handle();
    tuto_FeverPanel = feverP->handle();
    tuto_FeverGauge_Front1 = front1->handleAs<engine::ui::Sprite>();
    tuto_FeverGauge_Front2 = front2->handleAs<engine::ui::Sprite>();
    tuto_CollLionPanel = lion->handle();
    tuto_CollEaglePanel = eagle->handle();
    tuto_WindEffectPanel = wind->handle();
    tuto_Char = character->handle();
    tuto_Hand = hand->handle();
    tuto_CharUISprite = charSprite->handleAs<engine::ui::Sprite>();
    tuto_HandUISprite = handSprite->handleAs<engine::ui::Sprite>();

    // The pages, the character and the hand are switched off one by one, not just through the
    // overlay. CallTutorial turns on the overlay and a single page, and any other page left on
    // would appear with it.
    for (Object* o : {drag, terrain, feverP, lion, eagle, wind, character, hand}) o->SetActive(false);
    overlay->SetActive(false);
}

}  // namespace game
