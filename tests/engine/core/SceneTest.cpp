// Scenes by builders, single and additive loads, asynchronous unload, persistent objects,
// managers reached through the running engine.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct Marker : Cloneable<Marker, Behaviour> {
    int* destroyed = nullptr;
    bool awoke = false;
    bool sawSibling = false;
    void Awake() override {
        awoke = true;
        sawSibling = engine().Find("Sibling") != nullptr;
    }
    void OnDestroy() override {
        if (destroyed) ++*destroyed;
    }
};

class CountingManager : public Cloneable<CountingManager, Behaviour> {
public:
    static constexpr const char* kObjectName = "CountingManager";
    static CountingManager& Instance() { return Engine::Current().GetManager<CountingManager>(); }
    int count = 0;
};

void Builder(Scene& s, const char* name) { s.CreateObject(name); }

}  // namespace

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
    EXPECT_EQ(destroyed, 1);
}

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
    CountingManager::Instance().count = 7;
    EXPECT_EQ(&CountingManager::Instance(), &CountingManager::Instance());
    EXPECT_NE(e.Find("CountingManager"), nullptr);
    e.LoadScene("a");
    e.Frame(kFrame);
    EXPECT_EQ(CountingManager::Instance().count, 7);
}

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
        Engine second;
        EXPECT_EQ(CountingManager::Instance().count, 0) << "no state leaks between engines";
    }
    first->MakeCurrent();
    EXPECT_EQ(CountingManager::Instance().count, 1);
}
