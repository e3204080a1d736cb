#include "game/bot/RiderBot.h"

#include <algorithm>
#include <cmath>
#include <functional>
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
}

// ---------------------------------------------------------------------------------------------------
// Looking at the strip
// ---------------------------------------------------------------------------------------------------

void RiderBot::BuildIndex() {
    index_.clear();
    // Every object that can matter, shown or not (pieces, patterns and pooled animals are shown and
    // hidden, not made): walked once, then only checked for being on the strip.
    std::function<void(engine::Object&)> visit = [&](engine::Object& o) {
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
        for (const auto& child : o.children()) visit(*child);
    };
    for (const std::string& name : engine_.LoadedSceneNames()) {
        if (engine::Scene* scene = engine_.GetScene(name)) {
            for (const auto& root : scene->roots()) visit(*root);
        }
    }
    for (const auto& root : engine_.PersistentScene().roots()) visit(*root);
}

void RiderBot::Look() {
    // Animals are pooled and pieces reused: the index holds until the theme (and with it the pool)
    // changes; a new run looks again.
    // Only reads the strip: each shared ancestor's pose is checked once.
    const engine::Transform::ReadScope still;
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
    for (const Indexed& entry : index_) {
        const engine::Collider* c = entry.collider.get();
        if (c == nullptr || !c->registered()) continue;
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
                b.name = m->object().name();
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
                b.name = c->object().name();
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
    std::vector<Arc> arc;
    arc.reserve(kHorizon + 1);
    Arc a = base;
    arc.push_back(a);
    for (int k = 1; k <= kHorizon; ++k) {
        a.Step();
        arc.push_back(a);
        if (a.d == 0) break;
    }
    const int steps = static_cast<int>(arc.size()) - 1;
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
    std::vector<FlyBody>& near = flyBodies_;        // the bodies the way along a line can meet
    std::vector<FlyHazard>& nearHazards = flyHazards_;  // the hazards it can touch
    auto fly = [&](float tx, float paceScale, float pullScale) {
        Outcome o;
        near.clear();
        const float lo = std::min(start.x, tx) - 3.0f;
        const float hi = std::max(start.x, tx) + 3.0f;
        for (std::size_t ci = 0; ci < bodies_.size(); ++ci) {
            const Body& b = bodies_[ci];
            if (!(b.box.max.x >= lo && b.box.min.x <= hi)) continue;
            FlyBody f;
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
            near.push_back(f);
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
        // The pull of the marker on an animal whose sensor holds it, ahead of it or behind it.
        const float pullAhead = 1.0f + (assistAhead - 1.0f) * pullScale;
        const float pullBehind = 1.0f - (1.0f - assistBehind) * pullScale;
        float x = start.x;
        float mz = markerZ;
        bool ok = true;
        for (int k = 1; k <= steps && ok && o.landedOn < 0; ++k) {
            x += std::clamp(tx - x, -kSideStepPerStep, kSideStepPerStep);
            const Arc& s = arc[static_cast<std::size_t>(k)];
            if (markerOn && s.d >= 2) mz += speed * s.g;
            const float fk = static_cast<float>(k);
            const glm::vec3 p(x, s.y, start.z + speed * fk);
            const engine::Bounds crash = Around(p, crashProbe);
            for (const FlyHazard& h : nearHazards) {
                if (h.still ? crash.Intersects(h.box) : crash.Intersects(Moved(h.box, h.velocity * fk))) {
                    ok = false;
                    o.hazard = true;
                    break;
                }
            }
            if (!ok || s.y <= 0.05f) {
                ok = false;
                o.failedAt = k;
                break;
            }
            const engine::Bounds probe = Around(p, landingProbe);
            const engine::Bounds body = Around(p, bodyProbe);
            // Whether an animal can be come down on at this step at all.
            const bool canLand = !s.collNPC && s.y > 0.3f;
            for (FlyBody& c : near) {
                // The animal's own run, faster or slower while the marker is inside its sensor.
                if (c.runs) {
                    float factor = paceScale;
                    const float cz = c.cz + c.velocity.z * fk + c.zShift;
                    if (markerOn && !c.danger && std::fabs(c.cx - x) <= c.reachX &&
                        mz >= cz + c.sensorMinZ - 1.5f && mz <= cz + c.sensorMaxZ + 1.5f) {
                        factor *= mz > cz ? pullAhead : pullBehind;
                    }
                    c.zShift += c.velocity.z * (factor - 1.0f);
                }
                if (!c.spring && !canLand) continue;
                glm::vec3 d = c.velocity * fk;
                d.z += c.zShift;
                const engine::Bounds cb = Moved(c.box, d);
                const bool hit = c.spring ? body.Intersects(cb) : probe.Intersects(cb);
                if (!hit) continue;
                if (c.danger) {
                    ok = false;
                    o.hazard = true;
                    o.failedAt = k;
                } else if (!c.spring && arc[static_cast<std::size_t>(std::min(k + 1, steps))].y <= 0.3f) {
                    // Handled a step later, when the character is already too low.
                    ok = false;
                } else {
                    o.landedOn = c.index;
                    o.landedAt = k;
                    o.landedX = cb.center().x;
                }
                break;
            }
        }
        o.ok = ok && o.landedOn >= 0;
        o.x = x;
        return o;
    };

    float bestScore = -1e9f;
    float bestFallback = -1e9f;
    for (float tx : lines) {
        const Outcome o = fly(tx, 1.0f, 1.0f);
        if (!o.ok) {
            // No landing on this line: as a way out, the line that keeps clear of hazards longest
            // (a double jump or a later plan may still save it).
            const float keep = static_cast<float>(o.failedAt) + (o.hazard ? 0.0f : 1000.0f) - 0.2f * std::fabs(tx);
            if (keep > bestFallback) {
                bestFallback = keep;
                out.fallbackX = tx;
            }
            continue;
        }
        const Body& landed = bodies_[static_cast<std::size_t>(o.landedOn)];
        const bool perfect = !landed.spring && std::fabs(std::fabs(o.landedX) - std::fabs(o.x)) < 0.2f;
        const bool keeps = plan_.valid && landed.name == plan_.animal;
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
        for (const auto& [herdPace, herdPull] : {std::pair{0.9f, 0.85f}, std::pair{1.1f, 1.15f}}) {
            if (!(scoreWith(robust + left) > bestScore)) break;
            if (fly(tx, herdPace, herdPull).ok) ++robust;
            --left;
        }
        const float score = scoreWith(robust);
        if (score > bestScore) {
            bestScore = score;
            out.valid = true;
            out.targetX = tx;
            out.steps = o.landedAt;
            out.perfect = perfect;
            out.spring = landed.spring;
            out.animal = landed.name;
        }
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
    CharacterController* r = Rider();
    if (r == nullptr) return;
    RunHud* hud = RunHud::Find(engine_);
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
