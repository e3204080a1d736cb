#pragma once
// The reference bot: plays runs like a careful player, through the same touch input a player has.
// Before every frame it looks at the rider, the animals and the hazards on the strip, predicts the
// jump in flight step by step, picks the animal to come down on (one it can reach, never a dangerous
// one, preferring a perfect landing and a coin), checks that the way there misses walls, holes,
// bushes and the eagle, and drags the character over it. When no animal can be reached it uses the
// double jump (if the option is on) or a gold spring. It taps to start and to resume after a
// continue, accepts or declines the continue as told, and taps through the result panel.
//
// The bot keeps the finger down for the whole run (a press during a run is a double jump).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Handle.h"
#include "engine/core/Object.h"
#include "engine/physics/Shapes.h"

namespace engine {
class Collider;
class Engine;
}  // namespace engine

namespace game {

class CharacterController;
class CharacterMove;
class NPCMove;
class RunHud;

struct BotOptions {
    bool takeContinue = true;  // accept the continue panel's offer (once per run)
    bool useDoubleJump = true; // double-jump when the lobby's option is on and it helps
};

// What the bot did in one run.
struct BotRunReport {
    std::uint32_t seed = 0;
    int theme = 0;
    float distance = 0.0f;  // metres
    int coins = 0;
    int landings = 0;
    int perfectLandings = 0;
    int fevers = 0;
    int doubleJumps = 0;
    bool continued = false;
    std::string cause;                // of the death that ended the run
    std::vector<std::string> deaths;  // every death, in order
    double seconds = 0.0;             // game seconds from the first tap to the end of the run
};

class RiderBot {
public:
    RiderBot(engine::Engine& engine, BotOptions options = {});

    // Looks and queues this frame's input. Call once before every frame.
    void Tick();

    // Phases of a run as the bot sees them.
    enum class Phase { WaitStart, Running, Dead, Revived, Over, Done };
    Phase phase() const { return phase_; }
    // The run in progress or just finished.
    const BotRunReport& report() const { return report_; }
    // Prepares a new run (the report starts empty, the bot waits for the start line).
    void NewRun(std::uint32_t seed, int theme);
    // Whether the run has ended (the result panel was reached and the bot left it).
    bool finished() const { return phase_ == Phase::Done; }

    // One planned landing (for tests): the animal's object name and the step it is met at, or empty.
    struct Plan {
        bool valid = false;
        float targetX = 0.0f;
        int steps = 0;
        bool perfect = false;
        bool spring = false;
        std::string animal;
        float fallbackX = 0.0f;  // without a landing (only then): the line that stays clear of hazards longest
    };
    const Plan& plan() const { return plan_; }

private:
    struct Body {
        engine::Bounds box;   // world bounds now
        glm::vec3 velocity{0.0f};  // per physics step
        bool danger = false;
        bool coin = false;
        bool spring = false;
        // The object's name (looked at and planned with in one frame, while the object stands).
        const std::string* name = nullptr;
        // The animal's sensor relative to the centre of its body (the landing marker inside it makes
        // the animal run to meet the marker).
        float sensorMinZ = 0.0f, sensorMaxZ = 0.0f, sensorHalfWidth = 0.0f;
    };
    struct Hazard {
        engine::Bounds box;
        glm::vec3 velocity{0.0f};
    };

    // An object of the strip the bot looks at.
    struct Indexed {
        enum class Kind { Animal, Spring, Hazard, Eagle };
        Kind kind = Kind::Hazard;
        engine::Handle<engine::Object> object;
        engine::Handle<engine::Collider> collider;
        engine::Handle<engine::Collider> sensor;  // an animal's sensor
        engine::Handle<NPCMove> mover;
    };

    CharacterController* Rider();
    CharacterMove* Move();
    RunHud* Hud();
    void BuildIndex();
    void Look();
    void PlanJump(bool afterDoubleJump, Plan& out);
    void Steer();
    void PressIfNeeded();
    void HandlePanels();
    void EndRun();

    engine::Engine& engine_;
    BotOptions options_;
    engine::Handle<CharacterController> rider_;
    engine::Handle<CharacterMove> move_;
    RunHud* hud_ = nullptr;
    engine::Handle<engine::Component> hudHandle_;
    std::vector<Indexed> index_;
    // Each index entry's collider as the look walks them: its liveness (held by the entry's
    // handle) and the collider, side by side.
    struct Watched {
        const engine::Liveness* alive = nullptr;
        const engine::Collider* collider = nullptr;
    };
    std::vector<Watched> watched_;
    int indexedTheme_ = -1;
    Phase phase_ = Phase::WaitStart;
    BotRunReport report_;
    Plan plan_;
    std::vector<Body> bodies_;
    std::vector<Hazard> hazards_;
    // What one flight along a line looks at: the bodies near it, with the values every step needs
    // worked out once, and how far the marker's pull has moved each animal so far.
    struct FlyBody {
        engine::Bounds box;
        glm::vec3 velocity{0.0f};
        float cx = 0.0f, cz = 0.0f;  // the box's centre now
        float reachX = 0.0f;         // the sensor's half width and the marker's margin
        float sensorMinZ = 0.0f, sensorMaxZ = 0.0f;
        bool spring = false, danger = false;
        bool runs = false;  // an animal that runs (the marker's pull changes its pace)
        int index = 0;      // in bodies_
        // A body that does not run is met where it is whatever the herd's pace: how far along the
        // line it has been looked for, and the step it is met at (0: not yet) with its centre's x.
        int searched = 0;
        int metAt = 0;
        float metX = 0.0f;
        // How far along z the probe may still run ahead of the body's near end, and the body's far
        // end ahead of the probe's near end, at the start (with a margin over any rounding).
        double roomAhead = 0.0, roomBehind = 0.0;
        // The first and last step before windowFirst[0] the marker is inside its sensor while it
        // keeps its own pace (worked out when first asked for).
        int inSensorFirst = 0, inSensorLast = 0;
        bool sensorKnown = false;
        // The steps it can meet its probe along z at all, at each of the herd's three paces.
        int windowFirst[3] = {1, 1, 1}, windowLast[3] = {0, 0, 0};
    };
    struct FlyHazard {
        engine::Bounds box;
        glm::vec3 velocity{0.0f};
        bool still = false;
    };
    // The planner's scratch lists, kept between plans so that planning allocates nothing.
    std::vector<float> lines_;
    std::vector<FlyBody> flyBodies_;
    std::vector<int> flyNear_;
    std::vector<FlyHazard> flyHazards_;
    // Per step of the flight: the marker's z and whether an animal can be come down on (the same
    // for every line); the character's x along the line laid last.
    std::vector<float> stepMz_;
    std::vector<unsigned char> stepCanLand_;
    std::vector<float> stepX_;
    std::vector<unsigned char> stepInSensor_;  // per body and step (see PlanJump)
    // Per step: the landing probe's reach along y and z (the same for every line).
    struct StepBox {
        float minY, maxY, minZ, maxZ;
    };
    std::vector<StepBox> stepLanding_;
    // The bodies' reach along x; those that carry a coin or are the one the plan in hand comes
    // down on, with which of the two.
    struct Span {
        float minX, maxX;
    };
    std::vector<Span> flySpans_;
    struct Reward {
        float minX, maxX;
        bool coin, kept;
    };
    std::vector<Reward> flyRewards_;
    // A candidate line's best possible score.
    struct LineBound {
        float most;
        int line;
    };
    std::vector<LineBound> lineOrder_;
    bool pressed_ = false;
    bool releaseNext_ = false;
    int lastJumpCount_ = -1;
    int lastDirection_ = -1;
    int replanIn_ = 0;
    int framesInPhase_ = 0;
    int deathsSeen_ = 0;
    bool wasOver_ = false;
    double runStart_ = 0.0;
};

}  // namespace game
