// Many volumes moving, leaving, coming back and being made and destroyed along a strip: after
// every step the pairs found by the sweep equal the pairs found by testing every pair, and the
// events delivered are exactly the differences between consecutive steps.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "tests/engine/physics/TriggerProbe.h"

namespace engine::physics_test {
namespace {

using PairSet = std::set<std::pair<int, int>>;

struct Delivered {
    char kind;
    int self;
    int other;
};

int IdOf(const Collider& c);

class Tagged : public Cloneable<Tagged, Behaviour> {
public:
    int id = -1;
    std::vector<Delivered>* sink = nullptr;
    void OnTriggerEnter(Collider& o) override { Write('+', o); }
    void OnTriggerStay(Collider& o) override { Write('=', o); }
    void OnTriggerExit(Collider& o) override { Write('-', o); }

private:
    void Write(char kind, Collider& o) { sink->push_back({kind, id, IdOf(o)}); }
};

int IdOf(const Collider& c) {
    const Tagged* t = c.object().GetComponent<Tagged>();
    return t != nullptr ? t->id : -1;
}

std::pair<int, int> Key(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

class SweepProperty : public ::testing::Test {
protected:
    struct Entry {
        int id;
        Handle<Object> object;
        Handle<Collider> collider;
        bool toggled = false;  // left and maybe came back since the last step
    };

    Engine engine;
    PhysicsWorld& world = PhysicsWorld::For(engine);
    std::mt19937 rng{12345};
    std::vector<Entry> entries;
    std::vector<Delivered> delivered;
    int nextId = 0;

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng); }

    glm::quat RandomRotation() {
        return glm::normalize(glm::quat(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)));
    }

    Object* Add(Object* parent, const glm::vec3& position) {
        const int id = nextId++;
        Object* o = parent != nullptr ? parent->CreateChild("v" + std::to_string(id))
                                      : engine.CreateObject("v" + std::to_string(id));
        o->transform().SetLocalPosition(position);
        o->transform().SetLocalRotation(Chance(0.5) ? RandomRotation() : glm::quat(1, 0, 0, 0));
        if (Chance(0.2)) o->transform().SetLocalScale({Uniform(0.5f, 2), Uniform(0.5f, 2), Uniform(0.5f, 2)});
        o->SetLayer(static_cast<int>(rng() % 3));
        auto* t = o->AddComponent<Tagged>();
        t->id = id;
        t->sink = &delivered;
        Collider* c = nullptr;
        if (Chance(0.5)) {
            c = o->AddComponent<SphereCollider>(Uniform(0.2f, 2.5f), glm::vec3(Uniform(-0.5f, 0.5f), 0, 0));
        } else {
            c = o->AddComponent<BoxCollider>(glm::vec3(Uniform(0.2f, 4), Uniform(0.2f, 2), Uniform(0.2f, 4)));
        }
        entries.push_back({id, o->handle(), c->handleAs<Collider>()});
        return o;
    }

    glm::vec3 StripPoint(float length) { return {Uniform(-18, 18), Uniform(-1, 1), Uniform(0, length)}; }

    void MarkToggled(Object& o) {
        for (Entry& e : entries) {
            Object* eo = e.object.get();
            if (eo != nullptr && eo->transform().IsChildOf(o.transform())) e.toggled = true;
        }
    }

    // `scramble`: half of the volumes jump anywhere along the strip at once.
    void Mutate(float length, bool scramble) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            Object* o = e.object.get();
            if (o == nullptr) continue;
            Transform& t = o->transform();
            if (Chance(0.3)) t.SetLocalPosition(t.localPosition() + glm::vec3(Uniform(-0.5f, 0.5f), 0, Uniform(-0.6f, 0.6f)));
            if (Chance(scramble ? 0.5 : 0.02)) {  // far jumps
                glm::vec3 p = t.localPosition();
                p.z = Uniform(0, length);
                t.SetLocalPosition(p);
            }
            if (Chance(0.05)) o->transform().Rotate({0, Uniform(-30, 30), 0});
            if (o->activeSelf() && Chance(0.03)) {
                MarkToggled(*o);
                o->SetActive(false);
                if (Chance(0.3)) o->SetActive(true);  // back within the same gap
            } else if (!o->activeSelf() && Chance(0.3)) {
                o->SetActive(true);
            }
            if (Collider* c = e.collider.get(); c != nullptr && Chance(0.02)) {
                if (c->enabled()) e.toggled = true;
                c->SetEnabled(!c->enabled());
            }
            if (Chance(0.01)) o->SetLayer(static_cast<int>(rng() % 3));
            if (Chance(0.005)) {
                MarkToggled(*o);
                engine.Destroy(o);
            }
        }
        const int born = Chance(0.1) ? 60 : static_cast<int>(rng() % 4);  // sometimes a whole batch
        for (int i = 0; i < born; ++i) {
            Object* parent = nullptr;
            if (Chance(0.2)) {
                Entry& e = entries[rng() % entries.size()];
                parent = e.object.get();
            }
            Add(parent, parent != nullptr ? glm::vec3(Uniform(-3, 3), 0, Uniform(-3, 3)) : StripPoint(length));
        }
    }

    // Which volumes are live now and which pairs of them overlap, testing every pair.
    PairSet BruteForce(std::set<int>& live) {
        std::vector<std::pair<const Entry*, WorldShape>> shapes;
        live.clear();
        for (const Entry& e : entries) {
            Collider* c = e.collider.get();
            if (c == nullptr || !c->isActiveAndEnabled()) continue;
            live.insert(e.id);
            shapes.emplace_back(&e, c->worldShape());
        }
        PairSet out;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            for (std::size_t j = i + 1; j < shapes.size(); ++j) {
                const Object& oa = *shapes[i].first->object;
                const Object& ob = *shapes[j].first->object;
                if (&oa == &ob || !world.GetLayerCollision(oa.layer(), ob.layer())) continue;
                // Parent and child on layers 0 and 2 do not pair (either way round).
                const bool family = oa.parent() == &ob || ob.parent() == &oa;
                if (family && oa.layer() + ob.layer() == 2 && oa.layer() != ob.layer()) continue;
                if (Overlaps(shapes[i].second, shapes[j].second)) {
                    out.insert(Key(shapes[i].first->id, shapes[j].first->id));
                }
            }
        }
        return out;
    }

    PairSet Touching() {
        PairSet out;
        for (const auto& [a, b] : world.TouchingPairs()) {
            out.insert(Key(IdOf(*a), IdOf(*b)));
        }
        return out;
    }
};

TEST_F(SweepProperty, SweepMatchesEveryPairTestedAndEventsFollowTheDifferences) {
    constexpr float kLength = 150.0f;
    world.SetLayerCollision(1, 2, false);
    world.SetParentChildPairs(0, 2, false);
    for (int i = 0; i < 30; ++i) {
        Object* carrier = Add(nullptr, StripPoint(kLength));
        const int kids = static_cast<int>(rng() % 4);
        for (int k = 0; k < kids; ++k) Add(carrier, {Uniform(-3, 3), Uniform(-1, 1), Uniform(-3, 3)});
    }
    for (int i = 0; i < 270; ++i) Add(nullptr, StripPoint(kLength));

    PairSet previous;
    std::set<int> previousLive;
    long enters = 0, stays = 0, exits = 0;
    for (int step = 0; step < 60; ++step) {
        if (step > 0) Mutate(kLength, step % 20 == 10);
        // Apply pending destroys without a physics step.
        engine.SetTimeScale(0.0);
        engine.Frame(0.02);
        engine.SetTimeScale(1.0);

        std::set<int> live;
        const PairSet current = BruteForce(live);
        std::set<int> toggled;
        for (const Entry& e : entries) {
            if (e.toggled) toggled.insert(e.id);
        }
        auto stable = [&](int id) { return live.count(id) && previousLive.count(id) && !toggled.count(id); };
        std::map<char, PairSet> expected;
        for (const auto& p : current) {
            const bool continuing = previous.count(p) && stable(p.first) && stable(p.second);
            expected[continuing ? '=' : '+'].insert(p);
        }
        for (const auto& p : previous) {
            if (!current.count(p) && stable(p.first) && stable(p.second)) expected['-'].insert(p);
        }

        delivered.clear();
        const std::uint64_t before = engine.time().physicsStepCount;
        engine.Frame(0.02);
        ASSERT_EQ(engine.time().physicsStepCount, before + 1);

        ASSERT_EQ(Touching(), current) << "step " << step;
        // Every pair event reaches both sides once; exits come first, then enters, then stays.
        std::map<char, std::multiset<std::pair<int, int>>> got;
        int phase = 0;
        for (const Delivered& d : delivered) {
            got[d.kind].insert({d.self, d.other});
            const int p = d.kind == '-' ? 0 : (d.kind == '+' ? 1 : 2);
            ASSERT_GE(p, phase) << "step " << step;
            phase = p;
        }
        for (char kind : {'+', '=', '-'}) {
            std::multiset<std::pair<int, int>> want;
            for (const auto& [a, b] : expected[kind]) {
                want.insert({a, b});
                want.insert({b, a});
            }
            ASSERT_EQ(got[kind], want) << "step " << step << " kind " << kind;
        }
        enters += static_cast<long>(expected['+'].size());
        stays += static_cast<long>(expected['='].size());
        exits += static_cast<long>(expected['-'].size());

        previous = current;
        previousLive = live;
        for (Entry& e : entries) e.toggled = false;
    }
    // The scene really exercised every kind of event.
    EXPECT_GT(enters, 500);
    EXPECT_GT(stays, 2000);
    EXPECT_GT(exits, 200);
}

// Volumes that begin at the same place along z, moved together or kept still, on layers that
// all meet or are kept apart: the pass looks for pairs from the changed volumes only, and a pair
// of two changed volumes that begin together must still be found exactly once.
struct TieCase {
    const char* name;
    bool splitLayers;  // boxes on layer 1 do not see each other; spheres (layer 2) see everything
    int movers;        // 0: none, 1: every other volume, 2: all
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class SweepTies : public ::testing::TestWithParam<TieCase> {};

TEST_P(SweepTies, EachPairIsFoundOnceAndEventsFollow) {
    const TieCase& tc = GetParam();
    Engine engine;
    PhysicsWorld& world = PhysicsWorld::For(engine);
    std::vector<Delivered> delivered;
    if (tc.splitLayers) world.SetLayerCollision(1, 1, false);
    // A row of unit boxes 0.9 apart (neighbours overlap) and above it a row of spheres of radius
    // 0.5 (each meets its neighbours and the box below): all begin at z = -0.5.
    std::vector<Object*> objects;
    for (int i = 0; i < 24; ++i) {
        const bool box = i % 2 == 0;
        Object* o = engine.CreateObject("v" + std::to_string(i));
        o->transform().SetLocalPosition({0.9f * static_cast<float>(i / 2), box ? 0.0f : 0.9f, 0.0f});
        o->SetLayer(box ? 1 : 2);
        if (box) {
            o->AddComponent<BoxCollider>(glm::vec3(1.0f));
        } else {
            o->AddComponent<SphereCollider>(0.5f);
        }
        auto* t = o->AddComponent<Tagged>();
        t->id = i;
        t->sink = &delivered;
        objects.push_back(o);
    }
    auto expectedPairs = [&] {
        PairSet out;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            for (std::size_t j = i + 1; j < objects.size(); ++j) {
                if (!world.GetLayerCollision(objects[i]->layer(), objects[j]->layer())) continue;
                const Collider& a = *objects[i]->GetComponent<Collider>();
                const Collider& b = *objects[j]->GetComponent<Collider>();
                if (a.Intersects(b)) out.insert(Key(static_cast<int>(i), static_cast<int>(j)));
            }
        }
        return out;
    };
    PairSet previous;
    long stays = 0;
    for (int step = 0; step < 8; ++step) {
        if (step > 0) {
            // Movers go 0.3 along z together, so they keep beginning at the same place; with
            // every other one moving, the two halves part after a few steps.
            for (std::size_t i = 0; i < objects.size(); ++i) {
                if (tc.movers == 2 || (tc.movers == 1 && i % 4 < 2)) objects[i]->transform().Translate({0, 0, 0.3f});
            }
        }
        const PairSet current = expectedPairs();
        delivered.clear();
        engine.Frame(0.02);
        const auto touching = world.TouchingPairs();
        PairSet found;
        for (const auto& [a, b] : touching) found.insert(Key(IdOf(*a), IdOf(*b)));
        ASSERT_EQ(found.size(), touching.size()) << "a pair found twice, step " << step;
        ASSERT_EQ(found, current) << "step " << step;
        std::multiset<std::pair<int, int>> got[3];
        std::multiset<std::pair<int, int>> want[3];
        for (const Delivered& d : delivered) got[d.kind == '-' ? 0 : (d.kind == '+' ? 1 : 2)].insert({d.self, d.other});
        for (const auto& [a, b] : current) {
            const int k = previous.count({a, b}) != 0 ? 2 : 1;
            want[k].insert({a, b});
            want[k].insert({b, a});
        }
        for (const auto& [a, b] : previous) {
            if (current.count({a, b}) != 0) continue;
            want[0].insert({a, b});
            want[0].insert({b, a});
        }
        for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], want[k]) << "step " << step << " group " << k;
        stays += static_cast<long>(want[2].size());
        previous = current;
    }
    EXPECT_GT(stays, 0);
    EXPECT_FALSE(previous.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepTies,
                         ::testing::Values(TieCase{"AllMeetStill", false, 0}, TieCase{"AllMeetAllMove", false, 2},
                                           TieCase{"AllMeetHalfMove", false, 1}, TieCase{"LayersApartStill", true, 0},
                                           TieCase{"LayersApartAllMove", true, 2},
                                           TieCase{"LayersApartHalfMove", true, 1}),
                         [](const ::testing::TestParamInfo<TieCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace engine::physics_test
