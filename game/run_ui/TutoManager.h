#pragma once
// The tutorial pages: full-screen panels that freeze the game and explain one thing each, with an
// animated tutorial character and a blinking hand that invites a tap. Page 0 dragging, 1 the ground
// hazards, 2 fever, 3 the lion, 4 the eagle, 5 the wind. Pages 0 to 2 run in a row on the first tap
// to start a run; 3 to 5 open during a run the first time the rider meets that hazard; the lobby's
// tutorial button plays all six. Each page is stepped by taps (the back key acts as a tap).
//
// One manager for the game's whole life, on an object named "TutorialManager" that survives scene
// changes; the play scene builds the pages (BuildLayout), and a manager made on first use builds the
// same ones under its own object.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/rider/RunHud.h"
#include "game/run_ui/RunUiLinks.h"
#include "game/shell/ShellHooks.h"

namespace engine::ui {
class Sprite;
}

namespace game {

// `isLobby` (the pages were started from the lobby's button and run in a row) is RunTutorial's.
class TutoManager : public engine::Cloneable<TutoManager, engine::Behaviour>,
                    public RunTutorial,
                    public TutoShellHooks {
public:
    static constexpr const char* kObjectName = "TutorialManager";
    static constexpr int kPageCount = 6;
    // Seconds (real time) between two frames of the character and the hand.
    static constexpr double kPhaseSeconds = 0.5;

    HudRiderRef csChar;
    engine::Handle<engine::Object> tutoPanel;
    engine::Handle<engine::Object> tuto_DragPanel;
    engine::Handle<engine::Object> tuto_CollTerrainPanel;
    std::vector<engine::Handle<engine::Object>> tuto_CollTerrain_Img;  // 2
    engine::Handle<engine::Object> tuto_CollLionPanel;
    std::vector<engine::Handle<engine::Object>> tuto_CollLion_Img;  // 2
    engine::Handle<engine::Object> tuto_CollEaglePanel;
    std::vector<engine::Handle<engine::Object>> tuto_CollEagle_Img;  // 2
    engine::Handle<engine::Object> tuto_FeverPanel;
    std::vector<engine::Handle<engine::Object>> tuto_Fever_Img;  // 3
    engine::Handle<engine::ui::Sprite> tuto_FeverGauge_Front1;
    engine::Handle<engine::ui::Sprite> tuto_FeverGauge_Front2;
    engine::Handle<engine::Object> tuto_WindEffectPanel;
    std::vector<engine::Handle<engine::Object>> tuto_WindEffect_Img;  // 2
    engine::Handle<engine::Object> tuto_Char;
    engine::Handle<engine::ui::Sprite> tuto_CharUISprite;
    std::vector<std::string> tuto_CharSpriteString;
    engine::Handle<engine::Object> tuto_Hand;
    engine::Handle<engine::ui::Sprite> tuto_HandUISprite;
    std::vector<std::string> tuto_HandSpriteString;
    int tutoNum = 0;
    bool isBefore = false;
    int tutoFever_Se = 0;
    int charPhaseNum = 1;

    // The preference each page stores once seen (empty for pages 1 and 2).
    static std::string_view PrefsKey(int page);

    // The single instance; created on an object named "TutorialManager" when there is none.
    static TutoManager& Instance();

    TutoManager() = default;
    TutoManager(const TutoManager&) = default;

    void CallTutorial(int _num) override;
    void EndTutorial(int _num);
    void Tuto_TouchFunc() override;
    void Tuto_CollTerrainChange();
    void Tuto_CollLionChange();
    void Tuto_CollEagleChange();
    void Tuto_WindEffectChange();
    void Tuto_FeverChange(int _num);
    engine::Sequence CharHandPhase();

    // The frames on show now (indexes into the two frame lists).
    int charFrame() const { return charFrame_; }
    int handFrame() const { return handFrame_; }
    // The page panel of that number, or an empty handle.
    engine::Handle<engine::Object> PagePanel(int page) const;

    // Builds the overlay, the six pages, the character and the hand under this manager's object
    // and fills the fields.
    void BuildLayout();

    void Awake() override;
    void Start() override;
    bool CallMethod(std::string_view name) override;

private:
    HudRider* Rider();
    void ShowImages(const std::vector<engine::Handle<engine::Object>>& images, int shown);
    void SetCharFrame(int frame);
    void SetHandFrame(int frame);
    // Shared by the two-image pages: the second image, the crying (or, for the wind, frightened)
    // character.
    void ChangeToSecondImage(const std::vector<engine::Handle<engine::Object>>& images, int charFrame, int phase);

    int charFrame_ = 0;
    int handFrame_ = 0;
};

}  // namespace game
