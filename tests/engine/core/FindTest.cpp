// Engine::Find keeps its last answers: every kept answer must be the one a fresh search gives, however
// the hierarchy changed in between (objects made, woken, switched off, renamed, moved, destroyed,
// kept across scene changes, scenes loaded and unloaded).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// The step handed to Engine::Frame, which is also what makes pending scene loads and destructions
// happen.
constexpr double kFrame = 1.0 / 60.0;

// The first active object of that name in Find's order, found by walking every active object.
Object* FirstActive(const Engine& e, std::string_view name) {
    Object* found = nullptr;
    // The visitor returns true to go on, so the walk stops at the first match, which is the one
    // Find must give.
    e.VisitActive([&](Object& o) {
        if (o.name() == name) found = &o;
        return found == nullptr;
    });
    return found;
}

// ASSERT_EQ leaves only this helper and not the calling test, so a caller that wants to stop must
// ask HasFatalFailure().
void ExpectFindsAsAWalk(const Engine& e, const std::vector<std::string>& names, const std::string& step) {
    for (const auto& n : names) {
        ASSERT_EQ(e.Find(n), FirstActive(e, n)) << "name " << n << " after " << step;
    }
}

// Gives an object its name again when it wakes, as game code does in OnEnable.
class RenameOnEnable : public Cloneable<RenameOnEnable, Behaviour> {
public:
    // Set on the template before it is instantiated; the copy takes it over and uses it while
    // waking.
    std::string to;
    void OnEnable() override { object().SetName(to); }
};

}  // namespace

TEST(Find, AKeptAnswerGivesWayToAnEarlierObjectOfThatName) {
    Engine e;
    Object* first = e.CreateObject("First");
    Object* second = e.CreateObject("Second");
    // Placed under the second root, so a Target under the first root comes before it in Find's
    // order.
    Object* late = e.CreateObject("Target", second);
    EXPECT_EQ(e.Find("Target"), late);
    EXPECT_EQ(e.Find("Missing"), nullptr);

    struct Case {
        const char* what;
        std::function<Object*()> change;  // returns the object Find must give next
    };
    // Filled in by the changes below and used by later ones; the lambdas capture them by
    // reference.
    Object* early = nullptr;
    Object* renamed = nullptr;
    // The changes run in this order on one world, each starting from what the one before left, so
    // they cannot be reordered or dropped singly.
    const std::vector<Case> cases = {
        {"made under an earlier root", [&] { return early = e.CreateObject("Target", first); }},
        {"switched off", [&] { early->SetActive(false); return late; }},
        {"woken again", [&] { early->SetActive(true); return early; }},
        {"its parent switched off", [&] { first->SetActive(false); return late; }},
        {"its parent woken", [&] { first->SetActive(true); return early; }},
        {"renamed away", [&] { early->SetName("Other"); return late; }},
        {"an earlier one renamed to it", [&] { renamed = early; renamed->SetName("Target"); return renamed; }},
        {"moved after the other", [&] { renamed->transform().SetParent(&second->transform()); return late; }},
        {"moved first among siblings", [&] { renamed->transform().SetAsFirstSibling(); return renamed; }},
        {"a root moved last", [&] { second->transform().SetAsLastSibling(); return renamed; }},
        {"kept across scene changes (searched last)", [&] {
             // Moves the whole second root, with both Targets under it, so the walk decides which
             // one comes first.
             e.DontDestroyOnLoad(second);
             return FirstActive(e, "Target");
         }},
    };
    // Find runs straight after the change, when its kept answer is the one from the previous case.
    // The second check compares with the walk, so a wrong expectation in the table shows up too.
    for (const Case& c : cases) {
        Object* want = c.change();
        EXPECT_EQ(e.Find("Target"), want) << c.what;
        EXPECT_EQ(e.Find("Target"), FirstActive(e, "Target")) << c.what;
    }

    // Destroyed: the kept answer reads empty and the search runs again.
    Object* now = e.Find("Target");
    ASSERT_NE(now, nullptr);
    e.Destroy(now);
    EXPECT_EQ(e.Find("Target"), now) << "still there until the end of the frame";
    e.Frame(kFrame);
    // The object behind `now` is gone after the frame, so the walk supplies the expected answer.
    EXPECT_EQ(e.Find("Target"), FirstActive(e, "Target"));

    // Not found, then made: found.
    EXPECT_EQ(e.Find("Missing"), nullptr);
    // An earlier search for this name found nothing; that result must not outlive the creation
    // either.
    Object* made = e.CreateObject("Missing", first);
    EXPECT_EQ(e.Find("Missing"), made);
}

TEST(Find, ObjectsOfALoadedSceneComeBeforeTheKeptOnes) {
    Engine e;
    e.RegisterScene("Main", [](Scene& s) { s.CreateObject("Hud"); });
    e.RegisterScene("Popup", [](Scene& s) {
        // This Hud sits below a panel while the kept one is a root, so the scene's place in the
        // order has to win over depth.
        Object* panel = s.CreateObject("Panel");
        s.engine().CreateObject("Hud", panel);
    });
    e.LoadScene("Main");
    // Scene loads and unloads take effect in a frame, so each request in this test is followed by
    // one before Find is asked.
    e.Frame(kFrame);
    Object* kept = e.CreateObject("Hud");
    e.DontDestroyOnLoad(kept);
    Object* mainHud = e.Find("Hud");
    ASSERT_NE(mainHud, nullptr);
    EXPECT_NE(mainHud, kept);

    e.LoadScene("Main");  // Single: Main again, its old objects gone
    e.Frame(kFrame);
    // The new Hud may be given the address of the destroyed one, so comparing it with mainHud
    // would prove nothing.
    EXPECT_EQ(e.Find("Hud"), FirstActive(e, "Hud"));
    EXPECT_NE(e.Find("Hud"), kept);

    e.UnloadSceneAsync("Main");
    e.Frame(kFrame);
    // With Main unloaded the kept Hud is the only one left. This also makes it the remembered
    // answer that the additive load must displace.
    EXPECT_EQ(e.Find("Hud"), kept);
    e.LoadScene("Popup", LoadSceneMode::Additive);
    e.Frame(kFrame);
    ASSERT_NE(e.Find("Hud"), kept) << "the loaded scene's Hud comes before the kept one";
    EXPECT_EQ(e.Find("Hud"), FirstActive(e, "Hud"));
}

TEST(Find, AnObjectRenamedAsItWakesIsFound) {
    Engine e;
    Object* late = e.CreateObject("Late");
    e.CreateObject("Target", late);
    Object* tmpl = e.CreateTemplate("Plain");
    tmpl->AddComponent<RenameOnEnable>()->to = "Target";
    // Makes Find remember the Target under Late before the copy takes the same name.
    EXPECT_NE(e.Find("Target"), nullptr);
    Object* copy = e.Instantiate(*tmpl, nullptr);
    EXPECT_EQ(e.Find("Target"), FirstActive(e, "Target"));
    // As a later root the copy stood behind Late and its child. Moved to the front it must be
    // found under the name it took while waking, not under the template's name.
    copy->transform().SetAsFirstSibling();
    EXPECT_EQ(e.Find("Target"), copy);
}

// Random changes to a small world, with Find asked for every name after each: it must always give
// what a walk of the active objects gives.
TEST(Find, AgreesWithAWalkThroughRandomChanges) {
    Engine e;
    // Only four names, so many objects share one and the order between them keeps mattering.
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    // A fixed seed, so a failing step comes up again on the next run of the same build.
    std::mt19937 rng(12345);
    // Gives 0 to n - 1. n must not be 0, because n - 1 would wrap round; the list is therefore
    // refilled whenever it is empty.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Handles and not pointers: a handle reads empty once its object is gone, which the pruning at
    // each step relies on.
    std::vector<Handle<Object>> all;
    for (int i = 0; i < 4; ++i) all.push_back(e.CreateObject(names[pick(names.size())])->handle());
    int destroys = 0;
    for (int step = 0; step < 3000; ++step) {
        std::erase_if(all, [](const Handle<Object>& h) { return !h; });
        if (all.empty()) all.push_back(e.CreateObject(names[pick(names.size())])->handle());
        Object* o = all[pick(all.size())].get();
        std::string what;
        // Two of nine draws create, and only one in 27 destroys (one in nine, then one in three),
        // so the world does not keep running empty. Over 3000 steps that is about 111 calls to
        // Destroy.
        switch (pick(9)) {
            case 0:
            case 1:
                what = "create";
                all.push_back(e.CreateObject(names[pick(names.size())], pick(4) == 0 ? nullptr : o)->handle());
                break;
            case 2:
                what = "toggle";
                o->SetActive(!o->activeSelf());
                break;
            case 3:
                what = "rename";
                o->SetName(names[pick(names.size())]);
                break;
            case 4: {
                what = "reparent";
                Object* to = all[pick(all.size())].get();
                // A new parent that lies below o would close a loop in the tree, so o becomes a
                // root in that case, as it also does one time in five by chance.
                o->transform().SetParent(pick(5) == 0 || to->transform().IsChildOf(o->transform()) ? nullptr
                                                                                                  : &to->transform());
                break;
            }
            case 5:
                what = "reorder";
                o->transform().SetSiblingIndex(static_cast<int>(pick(4)));
                break;
            case 6:
                what = "destroy";
                if (pick(3) == 0) {
                    // The object stays in the tree until a later "frame" step, so the searches in
                    // between also run with objects waiting to be destroyed.
                    e.Destroy(o);
                    ++destroys;
                }
                break;
            case 7:
                what = "keep across scenes";
                if (pick(6) == 0) e.DontDestroyOnLoad(o);
                break;
            default:
                what = "frame";
                e.Frame(kFrame);
                break;
        }
        ExpectFindsAsAWalk(e, names, what + " at step " + std::to_string(step));
        // Stops at the first disagreement, so the reported step is the one that caused it.
        if (HasFatalFailure()) return;
    }
    // Guards the test itself: a run in which nothing was destroyed would have left that path
    // untried.
    EXPECT_GT(destroys, 0);
}
