#include "game/bot/RiderBot.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UiInput.h"
#include "game/data/RunTuning.h"
#include "game/lobby/LobbyManager.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "game/rider/RecordingRunHud.h"
#include "game/rider/RiderScene.h"
#include "game/rider/RunHud.h"
#include "game/shell/GameManager.h"
#include "game/world/NPCMove.h"
#include "game/world/hazards/BushLion.h"
#include "game/world/hazards/FixedSpring.h"

namespace game {

namespace {

constexpr int kHorizon = 160;           // physics steps looked ahead
constexpr float kSideStepPerStep = 0.9; // how far the bot can drag the character sideways per step
constexpr float kPressX = 0.0f;
constexpr float kPressY = -300.0f;      // clear of the HUD's buttons
constexpr const char* kAdScreenName = "HouseAd_Screen";  // the house ads' full-screen cover

engine::Bounds Moved(const engine::Bounds& b, const glm::vec3& d) { return {b.min + d, b.max + d}; }

// A hazard seen a little larger than it is: the way there is not flown exactly as planned.
engine::Bounds Grown(const engine::Bounds& b) {
    const glm::vec3 m(0.35f, 0.2f, 0.35f);
    return {b.min - m, b.max + m};
}

engine::Bounds Around(const glm::vec3& p, const RiderProbe& probe) {
    const glm::vec3 c = p + probe.center;
    const glm::vec3 h = probe.size * 0.5f;
    return {c - h, c + h};
}

// One step of the jump arc, as the rider controller advances it.
struct Arc {
    float y, g;
    int d;
    bool collNPC;
    float up, down, slow, line, base;

    void Step() {
        switch (d) {
            case 0:
                if (y > base) y = y >= up ? y - g : base;
                break;
            case 1:
            case 5:
                y += g;
                if (g <= 0.0f) {
                    collNPC = false;
                    d = 2;
                    break;
                }
                g -= g <= line ? slow : up;
                break;
            case 2:
                y -= g;
                if (g <= line) {
                    g += slow;
                } else if (y <= base) {
                    d = 0;
                    y = base;
                } else {
                    g += down;
                }
                break;
            default:
                break;
        }
    }
};

}  // namespace

RiderBot::RiderBot(engine::Engine& engine, BotOptions options) : engine_(engine), options_(options) {}

CharacterController* RiderBot::Rider() {
    if (!rider_) {
        if (engine::Object* group = engine_.Find(CharacterController::kObjectName)) {
            if (auto* r = group->GetComponent<CharacterController>()) rider_ = r->handleAs<CharacterController>();
        }
    }
    return rider_.get();
}

CharacterMove* RiderBot::Move() {
    if (!move_) {
        if (engine::Object* touch = engine_.Find(CharacterMove::kObjectName)) {
            if (auto* m = touch->GetComponent<CharacterMove>()) move_ = m->handleAs<CharacterMove>();
        }
    }
    return move_.get();
}

RunHud* RiderBot::Hud() {
    // The HUD on show: the one found last while it stays shown (a game has one), else a search.
    if (engine::Component* c = hudHandle_.get(); c != nullptr && c->object().activeInHierarchy()) return hud_;
    hud_ = RunHud::Find(engine_);
    auto* c = dynamic_cast<engine::Component*>(hud_);
    hudHandle_ = c != nullptr ? c->handle() : engine::Handle<engine::Component>();
    return hud_;
}

void RiderBot::NewRun(std::uint32_t seed, int theme) {
    report_ = BotRunReport{};
    report_.seed = seed;
    report_.theme = theme;
    phase_ = Phase::WaitStart;
    plan_ = Plan{};
    framesInPhase_ = 0;
    deathsSeen_ = 0;
    wasOver_ = false;
    lastJumpCount_ = -1;
    lastDirection_ = -1;
    index_.clear();
    watched_.clear();
}

// ---------------------------------------------------------------------------------------------------
// Looking at the strip
// ---------------------------------------------------------------------------------------------------

void RiderBot::BuildIndex() {
    index_.clear();
    // Every object that can matter, shown or not (pieces, patterns and pooled animals are shown and
    // hidden, not made): walked once, then only checked for being on the strip.
    auto visit = [&](auto& self, engine::Object& o) -> void {
        const std::string& tag = o.tag();
        Indexed entry;
        entry.object = o.handle();
        if (tag == "NPC") {
            auto* m = o.GetComponent<NPCMove>();
            auto* box = o.GetComponent<engine::BoxCollider>();
            if (m != nullptr && box != nullptr) {
                entry.kind = Indexed::Kind::Animal;
                entry.mover = m->handleAs<NPCMove>();
                entry.collider = box->handleAs<engine::Collider>();
                if (engine::Transform* sensor = o.transform().Find("NPC_Detect")) {
                    if (auto* sb = sensor->object().GetComponent<engine::BoxCollider>()) {
                        entry.sensor = sb->handleAs<engine::Collider>();
                    }
                }
                index_.push_back(std::move(entry));
            }
        } else if (tag == "GoldSpring") {
            auto* box = o.GetComponent<engine::BoxCollider>();
            if (box != nullptr && o.GetComponent<FixedSpring>() != nullptr) {
                entry.kind = Indexed::Kind::Spring;
                entry.collider = box->handleAs<engine::Collider>();
                index_.push_back(std::move(entry));
            }
        } else if (tag == "S_Wall" || tag == "M_Wall" || tag == "Wall_Player" || tag == "S_Hole" || tag == "eagle" ||
                   o.GetComponent<BushLion>() != nullptr) {
            if (auto* c = o.GetComponent<engine::Collider>()) {
                entry.kind = tag == "eagle" ? Indexed::Kind::Eagle : Indexed::Kind::Hazard;
                entry.collider = c->handleAs<engine::Collider>();
                index_.push_back(std::move(entry));
            }
        }
        for (const auto& child : o.children()) self(self, *child);
    };
    for (const std::string& name : engine_.LoadedSceneNames()) {
        if (engine::Scene* scene = engine_.GetScene(name)) {
            for (const auto& root : scene->roots()) visit(visit, *root);
        }
    }
    for (const auto& root : engine_.PersistentScene().roots()) visit(visit, *root);
    watched_.clear();
    watched_.reserve(index_.size());
    for (const Indexed& entry : index_) watched_.push_back({entry.collider.Token().get(), entry.collider.RawUnchecked()});
}

void RiderBot::Look() {
    // Animals are pooled and pieces reused: the index holds until the theme (and with it the pool)
    // changes; a new run looks again.
    CharacterController* rider = Rider();
    const int theme = rider != nullptr ? rider->currThemeID.get() : 0;
    if (index_.empty() || theme != indexedTheme_) {
        BuildIndex();
        indexedTheme_ = theme;
    }
    bodies_.clear();
    hazards_.clear();
    const engine::Transform* t = rider != nullptr ? rider->charTrans() : nullptr;
    const float z0 = t != nullptr ? t->position().z : 0.0f;
    const float nearZ = z0 - 6.0f;
    const float farZ = z0 + 70.0f;
    const float level = static_cast<float>(GameManager::Instance().Increased_speed_level.get());
    for (std::size_t i = 0; i < watched_.size(); ++i) {
        // Most of the index is off the strip (hidden pieces, pooled animals): the walk reads only
        // each collider's liveness and whether it takes part.
        const Watched& w = watched_[i];
        if (w.alive == nullptr || !w.alive->alive || !w.collider->registered()) continue;
        const engine::Collider* c = w.collider;
        const Indexed& entry = index_[i];
        const engine::Bounds box = c->bounds();
        if (box.max.z < nearZ || box.min.z > farZ) continue;
        switch (entry.kind) {
            case Indexed::Kind::Animal: {
                const NPCMove* m = entry.mover.get();
                if (m == nullptr || m->isDeath || m->isFever) break;
                Body b;
                b.box = box;
                // Its own pace; the landing marker's pull is modelled by the plan.
                const float factor = 1.0f + 0.05f * level;
                b.velocity = m->isMove ? m->transform().forward() * (m->move_speed * factor) : glm::vec3(0.0f);
                b.danger = m->NPC_Info != nullptr && m->NPC_Info->IsDanger();
                b.coin = m->NPC_Info != nullptr && m->NPC_Info->IsCoin();
                b.name = &m->object().name();
                if (const engine::Collider* sc = entry.sensor.get()) {
                    const engine::Bounds sb = sc->bounds();
                    const float z = box.center().z;
                    b.sensorMinZ = sb.min.z - z;
                    b.sensorMaxZ = sb.max.z - z;
                    b.sensorHalfWidth = (sb.max.x - sb.min.x) * 0.5f;
                }
                bodies_.push_back(std::move(b));
                break;
            }
            case Indexed::Kind::Spring: {
                Body b;
                b.box = box;
                b.spring = true;
                b.name = &c->object().name();
                bodies_.push_back(std::move(b));
                break;
            }
            case Indexed::Kind::Hazard:
                hazards_.push_back({Grown(box), glm::vec3(0.0f)});
                break;
            case Indexed::Kind::Eagle:
                hazards_.push_back({Grown(box), glm::vec3(0.0f, 0.0f, -0.2f)});
                break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Planning a landing
// ---------------------------------------------------------------------------------------------------

void RiderBot::PlanJump(bool afterDoubleJump, Plan& out) {
    out = Plan{};
    CharacterController* r = Rider();
    CharacterMove* m = Move();
    if (r == nullptr || m == nullptr) return;
    const engine::Transform* t = r->charTrans();
    if (t == nullptr) return;
    const glm::vec3 start = t->position();
    const RunTuning& tuning = RunTuning::Of(engine_);
    const float speed = r->moveSpeed_forward.get();
    const float limit = m->limitXPos.get();

    Arc base{r->y.get(), r->gravity.get(), r->direction.get(), static_cast<bool>(r->isCollNPC),
             r->jump_accell_up.get(), r->jump_accell_down.get(), r->jump_accell_slow.get(),
             r->jumpDirectionChangeLine.get(), r->y_base.get()};
    // Where the landing marker is, and whether it tracks (animals near it run to meet it).
    const engine::Object* marker = r->jumpLoc.get();
    bool markerOn = marker != nullptr && marker->activeInHierarchy();
    float markerZ = markerOn ? marker->transform().position().z : 0.0f;
    if (afterDoubleJump) {
        base.g = r->jumpHeight.get();
        base.d = 5;
        markerOn = true;
        markerZ = start.z + speed * 80.0f * base.g;
    }
    // The heights of the character over the horizon.
    std::array<Arc, kHorizon + 1> arc;
    Arc a = base;
    arc[0] = a;
    int steps = 0;
    while (steps < kHorizon) {
        a.Step();
        arc[static_cast<std::size_t>(++steps)] = a;
        if (a.d == 0) break;
    }
    const float level = static_cast<float>(GameManager::Instance().Increased_speed_level.get());
    const float pace = 1.0f + 0.05f * level;
    const float assistAhead = (pace + 1.45f) / pace;   // marker ahead of the animal (12 to 17 tenths more)
    const float assistBehind = (pace - 0.35f) / pace;  // marker behind it (2 to 5 tenths less)

    // Candidate lines: over each body that may be come down on, and the line the character is on.
    std::vector<float>& lines = lines_;
    lines.clear();
    auto addLine = [&](float x) {
        x = std::clamp(x, -limit, limit);
        for (float l : lines) {
            if (std::fabs(l - x) < 0.02f) return;
        }
        lines.push_back(x);
    };
    addLine(start.x);
    for (const Body& b : bodies_) {
        if (!b.danger) addLine(b.box.center().x);
    }

    // One flight along line tx: the first body met decides, no hazard may be touched. The animals'
    // pace and the marker's pull are scaled to try the plan against a slower or faster herd.
    struct Outcome {
        bool ok = false;
        int landedOn = -1;
        int landedAt = -1;
        float landedX = 0.0f;
        float x = 0.0f;
        int failedAt = 0;      // the step the flight ends without a landing
        bool hazard = false;   // it ends on a hazard (or a dangerous animal)
    };
    // The crash probe's reach along z over the whole flight (the line does not change it).
    const engine::Bounds firstCrash = Around(glm::vec3(start.x, 0.0f, start.z + speed * 1.0f), tuning.PROBE_CRASH);
    const engine::Bounds lastCrash =
        Around(glm::vec3(start.x, 0.0f, start.z + speed * static_cast<float>(steps)), tuning.PROBE_CRASH);
    // The probes as plain values: the flight's loops then keep them in registers.
    const RiderProbe crashProbe = tuning.PROBE_CRASH;
    const RiderProbe landingProbe = tuning.PROBE_LANDING;
    const RiderProbe bodyProbe = tuning.PROBE_BODY;
    // Every body as a flight sees it, with the values every step needs worked out once per plan.
    std::vector<FlyBody>& all = flyBodies_;
    all.clear();
    for (std::size_t ci = 0; ci < bodies_.size(); ++ci) {
        const Body& b = bodies_[ci];
        FlyBody& f = all.emplace_back();
        f.box = b.box;
        f.velocity = b.velocity;
        const glm::vec3 c = b.box.center();
        f.cx = c.x;
        f.cz = c.z;
        f.reachX = b.sensorHalfWidth + 1.5f;
        f.sensorMinZ = b.sensorMinZ;
        f.sensorMaxZ = b.sensorMaxZ;
        f.spring = b.spring;
        f.danger = b.danger;
        f.runs = !b.spring && b.velocity.z != 0.0f;
        f.index = static_cast<int>(ci);
        const RiderProbe& probe = f.spring ? tuning.PROBE_BODY : tuning.PROBE_LANDING;
        const double p0 = static_cast<double>(start.z) + static_cast<double>(probe.center.z);
        const double hz = static_cast<double>(probe.size.z) * 0.5;
        const double minZ = static_cast<double>(f.box.min.z);
        const double maxZ = static_cast<double>(f.box.max.z);
        const double margin = 0.1 + 1e-4 * (std::fabs(p0) + std::fabs(minZ) + std::fabs(maxZ));
        f.roomAhead = p0 + hz - minZ + margin;
        f.roomBehind = maxZ - p0 + hz + margin;
    }
    std::vector<int>& near = flyNear_;                  // the bodies the way along a line can meet
    std::vector<FlyHazard>& nearHazards = flyHazards_;  // the hazards it can touch
    // What every line shares, step by step: where the marker is and whether an animal can be come
    // down on at all.
    const std::size_t stepCount = static_cast<std::size_t>(steps) + 1;
    // The landing probe's reach along y and z at each step (its reach along x is the line's).
    stepMz_.assign(stepCount, markerZ);
    stepCanLand_.assign(stepCount, 0);
    stepLanding_.resize(stepCount);
    const glm::vec3 landingHalf = landingProbe.size * 0.5f;
    int groundAt = steps + 1;  // the first step the character is down on the ground
    {
        float mz = markerZ;
        for (int k = 1; k <= steps; ++k) {
            const std::size_t sk = static_cast<std::size_t>(k);
            const Arc& s = arc[sk];
            if (markerOn && s.d >= 2) mz += speed * s.g;
            stepMz_[sk] = mz;
            stepCanLand_[sk] = !s.collNPC && s.y > 0.3f;
            const float cy = s.y + landingProbe.center.y;
            const float cz = (start.z + speed * static_cast<float>(k)) + landingProbe.center.z;
            stepLanding_[sk] = {cy - landingHalf.y, cy + landingHalf.y, cz - landingHalf.z, cz + landingHalf.z};
            if (groundAt > steps && s.y <= 0.05f) groundAt = k;
        }
    }
    stepX_.resize(stepCount);
    // Where the marker is inside a running animal's sensor (and so pulls it), for as long as the
    // animal keeps its own pace: the same along every line. At the herd's foreseen pace an animal
    // keeps it (its shift stays exactly zero) until the marker first pulls it.
    // Only the steps before the first one it can be met at are ever looked up, and only for the
    // bodies some line reaches: each body's are worked out the first time a flight asks.
    stepInSensor_.resize(all.size() * stepCount);
    for (FlyBody& c : all) c.sensorKnown = false;
    auto knowSensor = [&](FlyBody& c) {
        c.sensorKnown = true;
        c.inSensorFirst = steps + 1;
        c.inSensorLast = 0;
        unsigned char* in = &stepInSensor_[static_cast<std::size_t>(c.index) * stepCount];
        const int to = std::min(steps, c.windowFirst[0] - 1);
        for (int k = 1; k <= to; ++k) {
            const std::size_t sk = static_cast<std::size_t>(k);
            const float fk = static_cast<float>(k);
            const float cz = c.cz + c.velocity.z * fk + 0.0f;
            const float mz = stepMz_[sk];
            const bool inside = mz >= cz + c.sensorMinZ - 1.5f && mz <= cz + c.sensorMaxZ + 1.5f;
            in[sk] = inside ? 1 : 0;
            if (inside) {
                c.inSensorFirst = std::min(c.inSensorFirst, k);
                c.inSensorLast = k;
            }
        }
    };
    // The bodies looked at along line tx: those within 3 of its span where they are now (their
    // reach along x side by side, for the look along each line).
    std::vector<Span>& spans = flySpans_;
    spans.clear();
    for (const FlyBody& f : all) spans.push_back({f.box.min.x, f.box.max.x});
    // What a line alone decides (its flights differ only in the herd's pace): the character's way,
    // the probes along it, and the step it first ends on a hazard or the ground (steps + 1 while it
    // has not). The way is laid step by step, only as far as a flight asks.
    float lineTx = 0.0f;
    float laidX = 0.0f;
    bool laidSettled = false;  // the last step left x exactly as it was: so will every later one
    int laid = 0;
    int endAt = steps + 1;
    bool endOnHazard = false;
    auto layLine = [&](float tx) {
        near.clear();
        const float lo = std::min(start.x, tx) - 3.0f;
        const float hi = std::max(start.x, tx) + 3.0f;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (!(spans[i].maxX >= lo && spans[i].minX <= hi)) continue;
            FlyBody& f = all[i];
            f.searched = 0;
            f.metAt = 0;
            near.push_back(f.index);
        }
        // The character's x goes from start.x straight to tx, so the crash probe stays between its
        // boxes at those two ends: a hazard outside that reach (and, if it stands still, outside the
        // flight's reach along z) cannot be touched, and leaving it out changes no outcome.
        nearHazards.clear();
        const float crashMinX = Around(glm::vec3(std::min(start.x, tx), 0.0f, 0.0f), crashProbe).min.x;
        const float crashMaxX = Around(glm::vec3(std::max(start.x, tx), 0.0f, 0.0f), crashProbe).max.x;
        for (const Hazard& h : hazards_) {
            if (h.box.max.x < crashMinX || h.box.min.x > crashMaxX) continue;
            if (h.velocity.z == 0.0f && (h.box.max.z < firstCrash.min.z || h.box.min.z > lastCrash.max.z)) continue;
            // A hazard that stands still is met where it is (adding a zero move changes no test).
            const bool still = h.velocity.x == 0.0f && h.velocity.y == 0.0f && h.velocity.z == 0.0f;
            nearHazards.push_back({h.box, h.velocity, still});
        }
        lineTx = tx;
        laidX = start.x;
        laidSettled = false;
        stepX_[0] = start.x;
        laid = 0;
        endAt = steps + 1;
        endOnHazard = false;
    };
    auto layTo = [&](int last) {
        last = std::min(last, steps);
        if (laidSettled && nearHazards.empty() && laid < last && endAt > steps) {
            // Nothing left to change along the way but the ground coming up.
            const int to = std::min(last, groundAt);
            std::fill(stepX_.begin() + laid + 1, stepX_.begin() + to + 1, laidX);
            laid = to;
            if (to == groundAt) endAt = groundAt;
            return;
        }
        while (laid < last && endAt > steps) {
            const int k = ++laid;
            const std::size_t sk = static_cast<std::size_t>(k);
            const float nextX = laidX + std::clamp(lineTx - laidX, -kSideStepPerStep, kSideStepPerStep);
            laidSettled = std::bit_cast<std::uint32_t>(nextX) == std::bit_cast<std::uint32_t>(laidX);
            laidX = nextX;
            stepX_[sk] = laidX;
            const Arc& s = arc[sk];
            if (!nearHazards.empty()) {
                const float fk = static_cast<float>(k);
                const glm::vec3 p(laidX, s.y, start.z + speed * fk);
                const engine::Bounds crash = Around(p, crashProbe);
                for (const FlyHazard& h : nearHazards) {
                    if (h.still ? crash.Intersects(h.box) : crash.Intersects(Moved(h.box, h.velocity * fk))) {
                        endOnHazard = true;
                        break;
                    }
                }
            }
            if (endOnHazard || s.y <= 0.05f) {
                endAt = k;
                break;
            }
        }
    };
    // The probe of the character at step k of the laid line.
    auto probeAt = [&](int k, const RiderProbe& probe) {
        const std::size_t sk = static_cast<std::size_t>(k);
        const glm::vec3 p(stepX_[sk], arc[sk].y, start.z + speed * static_cast<float>(k));
        return Around(p, probe);
    };
    // The steps at which a body can meet its probe along z at all: the probe's z grows by `speed`
    // a step, the body's by its velocity times the pace (the marker's pull within its bounds), so
    // both ends are straight in the step; worked out with a margin far above any rounding, it only
    // leaves out steps whose test cannot succeed.
    auto window = [&](const FlyBody& c, float lowFactor, float highFactor, int& first, int& last) {
        const double vz = static_cast<double>(c.velocity.z);
        const double slowMove = vz * static_cast<double>(lowFactor);
        const double fastMove = vz * static_cast<double>(highFactor);
        const double sp = static_cast<double>(speed);
        double lo = 1.0;
        double hi = static_cast<double>(last);
        // The body's near end reaches the probe's far end: k * (least move - speed) <= its room.
        // The probe's near end reaches the body's far end: k * (speed - most move) <= its room.
        const double slopes[2] = {std::min(slowMove, fastMove) - sp, sp - std::max(slowMove, fastMove)};
        const double rooms[2] = {c.roomAhead, c.roomBehind};
        for (int i = 0; i < 2; ++i) {
            if (slopes[i] > 0.0) {
                hi = std::min(hi, std::floor(rooms[i] / slopes[i]));
            } else if (slopes[i] < 0.0) {
                lo = std::max(lo, std::ceil(rooms[i] / slopes[i]));
            } else if (rooms[i] < 0.0) {
                hi = 0.0;
            }
        }
        if (!(lo <= hi)) {
            first = 1;
            last = 0;
            return;
        }
        first = static_cast<int>(lo);
        last = static_cast<int>(hi);
    };
    // The herd's paces a line is flown at: as foreseen, then a little slower and a little faster
    // (the marker's pull scaled alike), with the marker's pull ahead of an animal and behind it.
    struct Pace {
        float pace, ahead, behind;
    };
    Pace paces[3];
    const std::pair<float, float> paceScales[3] = {{1.0f, 1.0f}, {0.9f, 0.85f}, {1.1f, 1.15f}};
    for (int i = 0; i < 3; ++i) {
        const float pullScale = paceScales[i].second;
        paces[i] = {paceScales[i].first, 1.0f + (assistAhead - 1.0f) * pullScale,
                    1.0f - (1.0f - assistBehind) * pullScale};
    }
    // Each body's steps at a pace (the whole flight; a flight that ends sooner cuts them). A body
    // that does not run has the same at every pace, and the slower and faster paces are worked
    // out only for a plan that flies them.
    auto windowsAt = [&](int i) {
        for (FlyBody& c : all) {
            if (i > 0 && !c.runs) continue;
            float lowFactor = 1.0f;
            float highFactor = 1.0f;
            if (c.runs) {
                const Pace& pc = paces[i];
                const bool pulled = markerOn && !c.danger;
                lowFactor = pulled ? std::min({pc.pace, pc.pace * pc.ahead, pc.pace * pc.behind}) : pc.pace;
                highFactor = pulled ? std::max({pc.pace, pc.pace * pc.ahead, pc.pace * pc.behind}) : pc.pace;
            }
            int first = 1;
            int last = steps;
            window(c, lowFactor, highFactor, first, last);
            c.windowFirst[i] = first;
            c.windowLast[i] = last;
        }
    };
    windowsAt(0);
    bool otherPaces = false;
    // The first step up to `lastStep` at which a body is met along the laid line, or 0; a body's
    // run does not depend on the others, so each is followed on its own, and only as far as an
    // earlier end of the flight leaves open.
    auto meet = [&](FlyBody& c, int lastStep, int paceIndex, float& metX) {
        if (!c.runs) {
            // Its way does not depend on the herd's pace: what one flight of the line found holds
            // for the others.
            if (c.metAt == 0 && c.searched < lastStep) {
                const int first = c.windowFirst[0];
                int last = std::min(lastStep, c.windowLast[0]);
                layTo(last);
                last = std::min(last, endAt - 1);
                for (int k = std::max(c.searched + 1, first); k <= last; ++k) {
                    const std::size_t sk = static_cast<std::size_t>(k);
                    if (!c.spring && stepCanLand_[sk] == 0) continue;
                    const float fk = static_cast<float>(k);
                    glm::vec3 d = c.velocity * fk;
                    d.z += 0.0f;
                    const engine::Bounds cb = Moved(c.box, d);
                    if (probeAt(k, c.spring ? bodyProbe : landingProbe).Intersects(cb)) {
                        c.metAt = k;
                        c.metX = cb.center().x;
                        break;
                    }
                }
                if (c.metAt == 0) c.searched = std::max(c.searched, std::min(lastStep, endAt - 1));
            }
            if (c.metAt != 0 && c.metAt <= lastStep) {
                metX = c.metX;
                return c.metAt;
            }
            return 0;
        }
        // An animal that runs: faster or slower while the marker is inside its sensor.
        const bool pulled = markerOn && !c.danger;
        const float paceScale = paces[paceIndex].pace;
        const float pullAhead = paces[paceIndex].ahead;
        const float pullBehind = paces[paceIndex].behind;
        const int first = c.windowFirst[paceIndex];
        int last = std::min(lastStep, c.windowLast[paceIndex]);
        if (first > last) return 0;
        layTo(last);
        last = std::min(last, endAt - 1);
        // At the foreseen pace nothing changes before the first step it can be met at or the first
        // step the marker pulls it along this line, whichever comes first: start there.
        int from = 1;
        if (paceScale == 1.0f) {
            from = first;
            if (pulled) {
                if (!c.sensorKnown) knowSensor(c);
                const unsigned char* in = &stepInSensor_[static_cast<std::size_t>(c.index) * stepCount];
                const int to = std::min({last, c.inSensorLast, from - 1});
                for (int k = c.inSensorFirst; k <= to; ++k) {
                    if (in[static_cast<std::size_t>(k)] != 0 &&
                        std::fabs(c.cx - stepX_[static_cast<std::size_t>(k)]) <= c.reachX) {
                        from = k;
                        break;
                    }
                }
            }
        }
        // What a step adds to the animal's shift along z: at its pace, or pulled ahead or behind
        // (the products the pull works out at each step, worked out once). A step adds one of
        // them; only where the line is within the sensor's reach does it depend on the shift.
        const float vz = c.velocity.z;
        const float addPace = vz * (paceScale - 1.0f);
        const float addAhead = vz * (paceScale * pullAhead - 1.0f);
        const float addBehind = vz * (paceScale * pullBehind - 1.0f);
        float zShift = 0.0f;
        auto shiftAt = [&](int k) {
            const std::size_t sk = static_cast<std::size_t>(k);
            float add = addPace;
            if (pulled && std::fabs(c.cx - stepX_[sk]) <= c.reachX) {
                const float cz = c.cz + vz * static_cast<float>(k) + zShift;
                const float mz = stepMz_[sk];
                const bool inside = static_cast<bool>(static_cast<int>(mz >= cz + c.sensorMinZ - 1.5f) &
                                                      static_cast<int>(mz <= cz + c.sensorMaxZ + 1.5f));
                const float pulledAdd = mz > cz ? addAhead : addBehind;
                add = inside ? pulledAdd : addPace;
            }
            zShift += add;
        };
        // Before the first step it can be met at only its shift goes on.
        const int meetFrom = std::max(from, first);
        for (int k = from; k < meetFrom && k <= last; ++k) shiftAt(k);
        const glm::vec3 v = c.velocity;
        const engine::Bounds& box = c.box;
        for (int k = meetFrom; k <= last; ++k) {
            shiftAt(k);
            const std::size_t sk = static_cast<std::size_t>(k);
            if (stepCanLand_[sk] == 0) continue;
            // The landing probe against the body moved by its velocity and shift (the same sums
            // as moving its bounds and laying the probe around the character).
            const float fk = static_cast<float>(k);
            const float dx = v.x * fk;
            const float dy = v.y * fk;
            float dz = v.z * fk;
            dz += zShift;
            const float px = stepX_[sk] + landingProbe.center.x;
            const StepBox& sb = stepLanding_[sk];
            const float bMinX = box.min.x + dx;
            const float bMaxX = box.max.x + dx;
            if (px - landingHalf.x <= bMaxX && bMinX <= px + landingHalf.x && sb.minY <= box.max.y + dy &&
                box.min.y + dy <= sb.maxY && sb.minZ <= box.max.z + dz && box.min.z + dz <= sb.maxZ) {
                metX = (bMinX + bMaxX) * 0.5f;
                return k;
            }
        }
        return 0;
    };
    // One flight along the laid line: the first body met decides (the earlier in the list when two
    // are met at one step), unless the way has ended on a hazard or the ground by then.
    auto fly = [&](int paceIndex) {
        if (paceIndex > 0 && !otherPaces) {
            windowsAt(1);
            windowsAt(2);
            otherPaces = true;
        }
        Outcome o;
        int metAt = steps + 1;
        const FlyBody* met = nullptr;
        float metX = 0.0f;
        for (const int i : near) {
            FlyBody& c = all[static_cast<std::size_t>(i)];
            float x = 0.0f;
            const int k = meet(c, std::min(metAt, endAt) - 1, paceIndex, x);
            if (k != 0) {
                metAt = k;
                met = &c;
                metX = x;
            }
        }
        bool ok = true;
        if (met != nullptr) {
            o.x = stepX_[static_cast<std::size_t>(metAt)];
            if (met->danger) {
                ok = false;
                o.hazard = true;
                o.failedAt = metAt;
            } else if (!met->spring && arc[static_cast<std::size_t>(std::min(metAt + 1, steps))].y <= 0.3f) {
                // Handled a step later, when the character is already too low.
                ok = false;
            } else {
                o.landedOn = met->index;
                o.landedAt = metAt;
                o.landedX = metX;
            }
        } else {
            layTo(steps);
            if (endAt <= steps) {
                ok = false;
                o.hazard = endOnHazard;
                o.failedAt = endAt;
                o.x = stepX_[static_cast<std::size_t>(endAt)];
            } else {
                o.x = stepX_[static_cast<std::size_t>(steps)];
            }
        }
        o.ok = ok && o.landedOn >= 0;
        return o;
    };

    // The plan is the line of the highest score, the first in the lines' order among equal ones
    // (and without a landing, the way out that keeps clear longest, the first among equal ones).
    float bestScore = -1e9f;
    int bestLine = -1;
    float bestFallback = -1e9f;
    int fallbackLine = -1;
    auto beats = [&](float score, int line) {
        return score > bestScore || (score == bestScore && bestLine >= 0 && line < bestLine);
    };
    auto tryLine = [&](int line) {
        const float tx = lines[static_cast<std::size_t>(line)];
        layLine(tx);
        const Outcome o = fly(0);
        if (!o.ok) {
            // No landing on this line: as a way out, the line that keeps clear of hazards longest
            // (a double jump or a later plan may still save it).
            const float keep = static_cast<float>(o.failedAt) + (o.hazard ? 0.0f : 1000.0f) - 0.2f * std::fabs(tx);
            if (keep > bestFallback || (keep == bestFallback && fallbackLine >= 0 && line < fallbackLine)) {
                bestFallback = keep;
                fallbackLine = line;
                out.fallbackX = tx;
            }
            return;
        }
        const Body& landed = bodies_[static_cast<std::size_t>(o.landedOn)];
        const bool perfect = !landed.spring && std::fabs(std::fabs(o.landedX) - std::fabs(o.x)) < 0.2f;
        const bool keeps = plan_.valid && *landed.name == plan_.animal;
        auto scoreWith = [&](int robust) {
            float score = 0.0f;
            score += 25.0f * static_cast<float>(robust);
            score += perfect ? 30.0f : 0.0f;
            score += landed.coin ? 12.0f : 0.0f;
            score -= landed.spring ? 25.0f : 0.0f;
            score -= 0.6f * std::fabs(tx);            // keep to the middle of the strip
            score -= 0.3f * std::fabs(tx - start.x);  // less dragging
            if (keeps) score += 40.0f;                // keep to a plan that still holds
            return score;
        };
        // How well the plan stands if the herd runs a little slower or faster than foreseen. The
        // score only grows with it (the sum is the same, begun higher), so the test flights are
        // flown only while they could still lift this line above the best one.
        int robust = 0;
        int left = 2;
        for (const int paceIndex : {1, 2}) {
            if (!beats(scoreWith(robust + left), line)) break;
            if (fly(paceIndex).ok) ++robust;
            --left;
        }
        const float score = scoreWith(robust);
        if (beats(score, line)) {
            bestScore = score;
            bestLine = line;
            out.valid = true;
            out.targetX = tx;
            out.steps = o.landedAt;
            out.perfect = perfect;
            out.spring = landed.spring;
            out.animal = *landed.name;
        }
    };
    // The lines are flown in their order until one lands; the rest then highest possible score
    // first, and once one could not beat the best, neither could any after it.
    std::size_t next = 0;
    for (; next < lines.size() && bestLine < 0; ++next) tryLine(static_cast<int>(next));
    if (next == lines.size()) return;
    // A line's best possible score: it can only come down on a body near it (as laid out above)
    // that is not dangerous, so its score is at most the sum below, term by term no smaller and
    // added in the same order (a rounded sum never falls when a term grows).
    // Only the bodies that are not dangerous and carry a coin or are the animal the plan in hand
    // comes down on can lift it.
    std::vector<Reward>& rewards = flyRewards_;
    rewards.clear();
    for (const FlyBody& f : all) {
        const Body& body = bodies_[static_cast<std::size_t>(f.index)];
        const bool kept = plan_.valid && *body.name == plan_.animal;
        if (!f.danger && (body.coin || kept)) rewards.push_back({f.box.min.x, f.box.max.x, body.coin, kept});
    }
    std::vector<LineBound>& order = lineOrder_;
    order.clear();
    for (std::size_t li = next; li < lines.size(); ++li) {
        const float tx = lines[li];
        bool coin = false;
        bool kept = false;
        const float lo = std::min(start.x, tx) - 3.0f;
        const float hi = std::max(start.x, tx) + 3.0f;
        for (const Reward& w : rewards) {
            if (!(w.maxX >= lo && w.minX <= hi)) continue;
            coin = coin || w.coin;
            kept = kept || w.kept;
        }
        float most = 0.0f;
        most += 25.0f * 2.0f;
        most += 30.0f;
        most += coin ? 12.0f : 0.0f;
        most -= 0.0f;
        most -= 0.6f * std::fabs(tx);
        most -= 0.3f * std::fabs(tx - start.x);
        if (kept) most += 40.0f;
        // Highest first; equal ones in the lines' order.
        std::size_t at = order.size();
        order.push_back({most, static_cast<int>(li)});
        while (at > 0 && order[at - 1].most < most) {
            std::swap(order[at - 1], order[at]);
            --at;
        }
    }
    for (const LineBound& bound : order) {
        if (!beats(bound.most, bound.line)) break;
        tryLine(bound.line);
    }
}

// ---------------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------------

void RiderBot::Steer() {
    CharacterController* r = Rider();
    CharacterMove* m = Move();
    engine::ui::UiInput* ui = engine::ui::FindUi(engine_);
    if (r == nullptr || m == nullptr || ui == nullptr || !pressed_) return;
    const engine::Transform* t = r->charTrans();
    if (t == nullptr) return;
    if (!m->isTouchStart) {
        ui->Drag(0.0f, 0.0f);  // the first drag after a press only arms the steering
        return;
    }
    float target = t->position().x;
    if (plan_.valid) {
        target = plan_.targetX;
    } else if (r->isFeverOn) {
        target = 0.0f;
    } else {
        // Nothing to come down on yet: keep clear of the hazards as long as possible.
        target = plan_.fallbackX;
    }
    const float speed = m->xAxisMoveSpeed.get();
    if (speed <= 0.0f) return;
    const float error = target - t->position().x;
    float dx = error / speed;
    if (std::fabs(dx) <= 2.0f) return;
    dx = std::clamp(dx, -CharacterMove::kDragClamp, CharacterMove::kDragClamp);
    ui->Drag(dx, 0.0f);
}

void RiderBot::HandlePanels() {
    // Neither panel is acted on before it has been up for 20 frames: nothing to look up before.
    if (framesInPhase_ <= 20) return;
    CharacterController* r = Rider();
    if (r == nullptr) return;
    RunHud* hud = Hud();
    auto* recording = dynamic_cast<RecordingRunHud*>(hud);
    engine::ui::UiInput* ui = engine::ui::FindUi(engine_);
    const GameState state = GameManager::Instance().State();

    // The continue panel.
    const bool continueOpen = recording != nullptr ? recording->continuePanelShown : state == GameState::ContinuePanel;
    if (continueOpen && framesInPhase_ > 20) {
        const bool accept = options_.takeContinue && !report_.continued;
        if (recording != nullptr) {
            recording->ContinuePanel_Open(false);
            if (accept) {
                recording->isContinueAdsOn = true;
                GameManager::Instance().SetState(GameState::Run);
                r->Continue_ads();
            } else {
                r->Continue_Cancel();
            }
        } else if (ui != nullptr) {
            ui->Click(accept ? "ContinuePanel_OkBtn" : "ContinuePanel_CancelBtn");
        }
        if (accept) report_.continued = true;
        framesInPhase_ = 0;
        return;
    }

    // The result panel: leave it for the next run.
    const bool resultOpen = recording != nullptr ? recording->resultPanelShown : state == GameState::ResultPanel;
    if (resultOpen && framesInPhase_ > 30) {
        if (recording != nullptr) {
            recording->ResultPanel_Open(false, 0.0f, 0);
            recording->isContinueAdsOn = false;
            GameManager::Instance().SetState(GameState::Lobby);
            r->GameReset();
            r->isGameStartReady = true;
        } else if (ui != nullptr) {
            ui->Click("ResultPanel_RestartBtn");
        }
        phase_ = Phase::Done;
        framesInPhase_ = 0;
    }
}

void RiderBot::EndRun() {
    CharacterController* r = Rider();
    if (r == nullptr) return;
    report_.distance = r->moveDistance.get();
    report_.coins = r->getCoinCount.get();
    report_.landings = r->totalJumpCount.get();
    report_.perfectLandings = r->perfectJumpCount;
    report_.fevers = r->feverCount;
    report_.cause = report_.deaths.empty() ? std::string() : report_.deaths.back();
    report_.seconds = engine_.time().time - runStart_;
}

void RiderBot::Tick() {
    CharacterController* r = Rider();
    engine::ui::UiInput* ui = engine::ui::FindUi(engine_);
    if (r == nullptr || ui == nullptr) return;
    ++framesInPhase_;

    switch (phase_) {
        case Phase::WaitStart: {
            // A full-screen ad (after a result) takes every touch until it has closed.
            if (engine::Object::Find(kAdScreenName) != nullptr) {
                framesInPhase_ = 0;
                return;
            }
            if (r->isGameStart && r->isGameStartReady && !r->isRun && !r->isOver && framesInPhase_ > 5) {
                ui->Press(kPressX, -200.0f);  // the tap-to-start area; the finger stays down
                pressed_ = true;
                phase_ = Phase::Running;
                framesInPhase_ = 0;
                runStart_ = engine_.time().time;
                lastJumpCount_ = -1;
            }
            return;
        }
        case Phase::Running:
        case Phase::Revived: {
            if (r->isOver || r->isGameOver) {
                report_.deaths.push_back(r->lastDeathCause.empty() ? "unknown" : r->lastDeathCause);
                if (pressed_) ui->Release();
                pressed_ = false;
                plan_ = Plan{};
                phase_ = Phase::Dead;
                framesInPhase_ = 0;
                return;
            }
            if (!r->isRun) return;
            const int jumps = r->totalJumpCount.get();
            const int dir = r->direction.get();
            if (jumps != lastJumpCount_ || dir != lastDirection_ || --replanIn_ <= 0) {
                lastJumpCount_ = jumps;
                lastDirection_ = dir;
                replanIn_ = 6;
                Look();
                Plan next;
                PlanJump(false, next);
                const bool canDouble = options_.useDoubleJump && !r->isUseDoubleJump && !r->isFeverOn &&
                                       (dir == CharacterController::kRising || dir == CharacterController::kFalling);
                const LobbyManager* lobby = LobbyManager::Find();
                if (!next.valid && canDouble && lobby != nullptr && lobby->isDoubleJump) {
                    Plan twice;
                    PlanJump(true, twice);
                    if (twice.valid) {
                        ui->Release();
                        ui->Press(kPressX, kPressY);
                        pressed_ = true;
                        ++report_.doubleJumps;
                        next = twice;
                    }
                }
                plan_ = next;
            }
            Steer();
            return;
        }
        case Phase::Dead: {
            if (r->isContinueReady && framesInPhase_ > 10) {
                ui->Press(kPressX, kPressY);  // resume: the revived rider drops back into the run
                pressed_ = true;
                phase_ = Phase::Revived;
                framesInPhase_ = 0;
                lastJumpCount_ = -1;
                return;
            }
            if (r->isGameOver) {
                EndRun();
                phase_ = Phase::Over;
                framesInPhase_ = 0;
            }
            HandlePanels();
            return;
        }
        case Phase::Over:
            HandlePanels();
            return;
        case Phase::Done:
            return;
    }
}

}  // namespace game
