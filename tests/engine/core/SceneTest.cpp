// Scenes by builders, single and additive loads, asynchronous unload, persistent objects,
// managers reached through the running engine.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Scene changes in these tests wait for a frame and not for an amount of time, so a single Frame
// of this length is enough to apply them.
constexpr double kFrame = 1.0 / 60.0;

// Records what a scene did to it: whether Awake ran, what it could see at that moment, and how
// often such markers were destroyed. A null counter means nobody is counting.
struct Marker : Cloneable<Marker, Behaviour> {
    int* destroyed = nullptr;
    bool awoke = false;
    bool sawSibling = false;
    void Awake() override {
        awoke = true;
        // "Sibling" is created after the marker's object, so this is true only if Awake is held
        // back until the builder has finished.
        sawSibling = engine().Find("Sibling") != nullptr;
    }
    void OnDestroy() override {
        if (destroyed) ++*destroyed;
    }
};

class CountingManager : public Cloneable<CountingManager, Behaviour> {
public:
    // The name of the object GetManager creates when it finds no existing manager; the tests look
    // it up with Find.
    static constexpr const char* kObjectName = "CountingManager";
    // Asks the current engine on every call, so the result changes when another engine becomes
    // current.
    static CountingManager& Instance() { return Engine::Current().GetManager<CountingManager>(); }
    int count = 0;
};

void Builder(Scene& s, const char* name) { s.CreateObject(name); }

}  // namespace

// Loading and unloading are requests that the next Frame carries out; until then IsSceneLoaded
// keeps its former answer.
TEST(Scene, LoadsTakeEffectOnTheNextFrame) {
    Engine e;
    e.RegisterScene("scTitle", [](Scene& s) {
        Object* o = s.CreateObject("Logo");
        o->AddComponent<Marker>();
        s.CreateObject("Sibling");
    });
    e.RegisterScene("scMessage", [](Scene& s) { Builder(s, "Popup"); });
    e.LoadScene("scTitle");
    EXPECT_FALSE(e.IsSceneLoaded("scTitle"));
    e.Frame(kFrame);
    ASSERT_TRUE(e.IsSceneLoaded("scTitle"));
    Object* logo = e.Find("Logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->GetComponent<Marker>()->awoke);
    EXPECT_TRUE(logo->GetComponent<Marker>()->sawSibling) << "Awake runs after the whole scene is built";

    // Additive keeps "scTitle" loaded, and the names come back in the order of loading.
    e.LoadScene("scMessage", LoadSceneMode::Additive);
    e.Frame(kFrame);
    EXPECT_EQ(e.LoadedSceneNames(), (std::vector<std::string>{"scTitle", "scMessage"}));
    EXPECT_NE(e.Find("Popup"), nullptr);

    e.UnloadSceneAsync("scTitle");
    EXPECT_TRUE(e.IsSceneLoaded("scTitle"));
    e.Frame(kFrame);
    EXPECT_EQ(e.LoadedSceneNames(), std::vector<std::string>{"scMessage"});
    EXPECT_EQ(e.Find("Logo"), nullptr);
}

TEST(Scene, SingleLoadUnloadsOthersButKeepsPersistentObjects) {
    Engine e;
    int destroyed = 0;
    e.RegisterScene("a", [&](Scene& s) {
        s.CreateObject("InA")->AddComponent<Marker>()->destroyed = &destroyed;
        Object* keep = s.CreateObject("Keep");
        keep->AddComponent<Marker>()->destroyed = &destroyed;
        // Takes the object out of the scene's fate while the builder is still running, so
        // unloading "a" must leave it alone.
        s.engine().DontDestroyOnLoad(keep);
    });
    e.RegisterScene("b", [](Scene& s) { Builder(s, "InB"); });
    e.LoadScene("a");
    e.Frame(kFrame);
    EXPECT_NE(e.Find("Keep"), nullptr);
    e.LoadScene("b");
    e.Frame(kFrame);
    EXPECT_EQ(e.LoadedSceneNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(e.Find("InA"), nullptr);
    EXPECT_NE(e.Find("Keep"), nullptr);
    EXPECT_NE(e.Find("InB"), nullptr);
    // Both objects share the counter, so 1 means that "InA" was destroyed and "Keep" was not.
    EXPECT_EQ(destroyed, 1);
}

// A wrong name throws nothing and loads nothing; the message in the engine's log is the sign of
// it.
TEST(Scene, UnknownSceneIsLoggedAndIgnored) {
    Engine e;
    e.LoadScene("nope");
    e.Frame(kFrame);
    EXPECT_TRUE(e.log().Contains("no scene named 'nope'"));
    EXPECT_TRUE(e.LoadedSceneNames().empty());
}

TEST(Scene, ManagersAreCreatedOnceAndSurviveSceneChanges) {
    Engine e;
    e.RegisterScene("a", [](Scene& s) { Builder(s, "x"); });
    // This first call creates the manager while no scene is loaded, so the single load below has
    // to leave it in place.
    CountingManager::Instance().count = 7;
    EXPECT_EQ(&CountingManager::Instance(), &CountingManager::Instance());
    EXPECT_NE(e.Find("CountingManager"), nullptr);
    e.LoadScene("a");
    e.Frame(kFrame);
    // A manager created anew would start at 0, so 7 shows that the same instance is still there.
    EXPECT_EQ(CountingManager::Instance().count, 7);
}

// GetManager looks for an existing component before it makes one. The count of 3 comes from
// "Holder", and no object with the manager's own name appears.
TEST(Scene, AManagerHeldByASceneIsFoundThere) {
    Engine e;
    e.RegisterScene("a", [](Scene& s) { s.CreateObject("Holder")->AddComponent<CountingManager>()->count = 3; });
    e.LoadScene("a");
    e.Frame(kFrame);
    EXPECT_EQ(CountingManager::Instance().count, 3);
    EXPECT_EQ(e.Find("CountingManager"), nullptr);
}

TEST(Scene, EachEngineHasItsOwnManagers) {
    auto first = std::make_unique<Engine>();
    CountingManager::Instance().count = 1;
    {
        // Constructing an engine makes it the current one, so Instance now asks this engine and
        // gets a new manager.
        Engine second;
        EXPECT_EQ(CountingManager::Instance().count, 0) << "no state leaks between engines";
    }
    // Needed because the second engine had become current; without it Instance would not reach the
    // first engine again.
    first->MakeCurrent();
    EXPECT_EQ(CountingManager::Instance().count, 1);
}

namespace {
// A service can be a plain struct unrelated to Component; the id tells instances apart.
struct Clock {
    int id = 0;
};
}  // namespace

TEST(Scene, ServicesAndManagersAreSeenAsTheyStandAfterEveryChange) {
    // Lookups are remembered between calls: every change must show at once, in this engine only.
    auto a = std::make_unique<Engine>();
    EXPECT_EQ(a->TryService<Clock>(), nullptr);
    Clock& one = a->AddService(std::make_unique<Clock>(Clock{1}));
    EXPECT_EQ(a->TryService<Clock>(), &one);
    {
        // Created after a lookup in "a" has succeeded, so an answer remembered per type alone
        // would wrongly show up here.
        Engine b;
        EXPECT_EQ(b.TryService<Clock>(), nullptr) << "another engine has its own services";
        b.AddService(std::make_unique<Clock>(Clock{2}));
        EXPECT_EQ(b.Service<Clock>().id, 2);
        EXPECT_EQ(a->Service<Clock>().id, 1);
    }
    // From here on the reference taken above is not used, because the service it named has been
    // replaced.
    a->AddService(std::make_unique<Clock>(Clock{3}));
    EXPECT_EQ(a->Service<Clock>().id, 3) << "a replaced service";
    // Destroyed before the next engine is built, so a lookup remembered by the engine's address
    // could still return the old service.
    a.reset();
    Engine c;  // may well take the old engine's place in memory
    EXPECT_EQ(c.TryService<Clock>(), nullptr);

    // Managers: registered, replaced, gone.
    EXPECT_EQ(c.TryManager<CountingManager>(), nullptr);
    // TryManager merely looks, whereas this call creates the manager, after which both give the
    // same instance.
    CountingManager& made = c.GetManager<CountingManager>();
    EXPECT_EQ(c.TryManager<CountingManager>(), &made);
    EXPECT_EQ(&c.GetManager<CountingManager>(), &made);
    Object* other = c.CreateObject("Other");
    auto* registered = other->AddComponent<CountingManager>();
    // Registering takes precedence over the manager found earlier, though that one still exists in
    // the same engine.
    c.RegisterManager(registered);
    EXPECT_EQ(&c.GetManager<CountingManager>(), registered);
    EXPECT_EQ(c.TryManager<CountingManager>(), registered);
    c.Destroy(other);
    c.Frame(kFrame);
    EXPECT_EQ(c.TryManager<CountingManager>(), nullptr) << "the registered one is gone";
    // TryManager does not search, so it stayed null; GetManager searches again and returns the
    // earlier manager instead of making a third.
    EXPECT_EQ(&c.GetManager<CountingManager>(), &made) << "the one still in the scenes is found again";
}
