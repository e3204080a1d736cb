// Reminders on the desktop: the schedule file (one entry per id, replaced when sent again), user
// timers where systemd runs, and delivery as desktop notifications on a private session D-Bus with a
// notification service of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "apps/herdhop/desktop/DesktopReminders.h"
#include "apps/herdhop/desktop/DesktopServices.h"
#include "engine/platform/Device.h"
#include "game/headless/GameHost.h"
#include "game/services/NotificationManager.h"
#include "game/services/PlatformServices.h"
#include "tests/desktop/services/SessionBus.h"

namespace {

using namespace std::chrono;
using desktop::DesktopReminders;
using desktop::ScheduledReminder;

// Owns a temporary directory for the length of one test and deletes it afterwards. mkdtemp fills
// in the template in place, which is why it is a local array.
struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/herdhop-reminders-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// Delays are in milliseconds, so 86'400'000 is one day. The title is fixed because the tests vary
// just the id, the delay and the text.
game::LocalNotification Note(int id, std::int64_t delayMs, std::string text) {
    game::LocalNotification n;
    n.id = id;
    n.delayMs = delayMs;
    n.title = "Herd Hopper";
    n.text = std::move(text);
    return n;
}

// Replaces the clock, the command runner and the display with lambdas that read and write this
// fixture's fields, so no process is started and no notification appears. Because they capture
// this, a DesktopReminders built from these options must not outlive the fixture. Changing now or
// showWorks also affects objects already built.
class DesktopRemindersTest : public ::testing::Test {
protected:
    DesktopReminders::Options Options(bool timers) {
        DesktopReminders::Options o;
        o.file = dir.path / "reminders.json";
        o.dataDir = dir.path;
        // An empty program path turns user timers off, since a timer would have nothing to start.
        o.program = timers ? "/opt/herdhop/herdhop" : "";
        o.clock = [this] { return now; };
        o.run = [this](const std::vector<std::string>& argv) {
            commands.push_back(argv);
            return true;
        };
        // On failure the callback fills in the reason and returns false; a reminder enters shown
        // only when it counts as displayed.
        o.show = [this](const ScheduledReminder& r, std::string* why) {
            if (!showWorks) {
                *why = "no notification service";
                return false;
            }
            shown.push_back(r);
            return true;
        };
        return o;
    }
    TempDir dir;
    // A fixed starting time lets the due times below be checked to the second.
    system_clock::time_point now = system_clock::time_point(seconds(1'700'000'000));
    std::vector<std::vector<std::string>> commands;
    std::vector<ScheduledReminder> shown;
    bool showWorks = true;
};

TEST_F(DesktopRemindersTest, SendingAnIdAgainReplacesItsEntryAndItsUserTimer) {
    DesktopReminders r(Options(true));
    ASSERT_TRUE(r.UsesTimers());
    // The constructor runs one harmless command to find out whether systemd answers for this user.
    // It is cleared so that the indexes below count the sends alone.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (std::vector<std::string>{"systemctl", "--user", "show-environment"}));
    commands.clear();
    r.SendNotification(Note(3, 86'400'000, "Zebber!!! I miss you!"));
    r.SendNotification(Note(2, 1'500, "Zebber!!! I prepared a present. 80G"));
    // The second sending of id 3 comes an hour later, so its due time tells it apart from the
    // first.
    now += hours(1);
    r.SendNotification(Note(3, 86'400'000, "Zebber!!! I miss you!"));
    const auto schedule = r.Schedule();
    ASSERT_EQ(schedule.size(), 2u) << "one entry per id";
    // Entries come back soonest first: id 2 is due at 1,700,000,002 and id 3 at 1,700,090,000,
    // although 3 was sent before 2.
    EXPECT_EQ(schedule[0].id, 2);
    EXPECT_EQ(schedule[0].dueUtc, 1'700'000'002) << "1.5 s later, whole seconds";
    EXPECT_EQ(schedule[1].id, 3);
    EXPECT_EQ(schedule[1].dueUtc, 1'700'000'000 + 3600 + 86'400) << "the later sending holds";
    EXPECT_EQ(schedule[1].title, "Herd Hopper");
    // Three sends run two commands each, a stop and a start. Indexes 0 and 1 belong to the first
    // sending of id 3, 2 and 3 to id 2, and 4 and 5 to the repeat.
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(commands[4], (std::vector<std::string>{"systemctl", "--user", "stop", "herdhop-reminder-3.timer"}))
        << "the id's old timer is stopped before the new one starts";
    // The timer starts the program in its delivery mode with the same data directory, so that it
    // finds the same schedule file.
    EXPECT_EQ(commands[5], (std::vector<std::string>{"systemd-run", "--user", "--quiet", "--collect",
                                                     "--unit=herdhop-reminder-3", "--on-active=86400s",
                                                     "--timer-property=AccuracySec=1s", "/opt/herdhop/herdhop",
                                                     "--deliver-reminders", "--data-dir", dir.path.string()}));
    EXPECT_EQ(commands[3][5], "--on-active=2s") << "rounded up, never early";
}

TEST_F(DesktopRemindersTest, WithoutTimersDueRemindersComeAtTheNextStartAndAFailedOneIsKept) {
    {
        auto o = Options(false);
        o.run = [](const std::vector<std::string>&) { return false; };  // no user systemd
        // The object dies at the end of this block, as do those in the blocks that follow. The
        // next one can know the schedule from the file alone, as after a restart.
        DesktopReminders r(o);
        EXPECT_FALSE(r.UsesTimers());
        r.SendNotification(Note(2, 60'000, "present"));
        r.SendNotification(Note(3, 86'400'000, "miss you"));
        EXPECT_EQ(r.DeliverDue(), 0) << "nothing is due yet";
    }
    // Two minutes pass the 60-second reminder but not the one a day away, so exactly one is due
    // from here on.
    now += minutes(2);
    showWorks = false;
    {
        DesktopReminders r(Options(false));
        // The return value counts reminders shown, not reminders due, so a failed display gives 0
        // and leaves the entry for another try.
        EXPECT_EQ(r.DeliverDue(), 0);
        EXPECT_EQ(r.Schedule().size(), 2u) << "not shown, so kept";
    }
    showWorks = true;
    DesktopReminders r(Options(false));
    EXPECT_EQ(r.DeliverDue(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "present");
    ASSERT_EQ(r.Schedule().size(), 1u);
    EXPECT_EQ(r.Schedule()[0].id, 3);
    EXPECT_EQ(r.DeliverDue(), 0) << "shown once";
}

TEST_F(DesktopRemindersTest, ADamagedScheduleLosesOnlyItsDamagedEntries) {
    {
        std::ofstream f(dir.path / "reminders.json");
        // Just the first entry is whole. The second has a string for its id, the third is not an
        // object and the fourth has a string for its due time. A due time of 1 is one second into
        // 1970, so the good entry is long overdue.
        f << R"([{"id":2,"due":1,"title":"Herd Hopper","text":"ok"},{"id":"x"},7,{"id":4,"due":"soon"}])";
    }
    DesktopReminders r(Options(false));
    EXPECT_EQ(r.Schedule().size(), 1u);
    EXPECT_EQ(r.DeliverDue(), 1);
    // A file that does not parse counts as an empty schedule, and the next send replaces it with a
    // readable one.
    std::ofstream(dir.path / "reminders.json") << "not json";
    EXPECT_TRUE(r.Schedule().empty());
    r.SendNotification(Note(5, 1000, "again"));
    EXPECT_EQ(r.Schedule().size(), 1u);
}

// Runs against a real bus daemon. Skipping in SetUp keeps the test body from running where no
// daemon can be started.
class SessionBusReminders : public ::testing::Test {
protected:
    void SetUp() override {
        const auto& why = desktoptest::StartPrivateSessionBus();
        if (!why.empty()) GTEST_SKIP() << "no private D-Bus session (install dbus-daemon): " << why;
    }
    TempDir dir;
};

TEST_F(SessionBusReminders, ADueReminderIsShownOnTheSessionBus) {
    // The listener must hold the notification name before anything is sent, otherwise the call
    // would find no receiver.
    desktoptest::NotificationListener listener;
    ASSERT_TRUE(listener.ok()) << listener.why();
    std::string why;
    ASSERT_TRUE(desktop::ShowDesktopNotification("Herd Hopper", "Herd Hopper", "Zebber!!! Come Back!",
                                                 "applications-games", &why))
        << why;
    // The call is received on the listener's own thread, so the test waits for the count before it
    // reads the list.
    ASSERT_TRUE(listener.WaitFor(1, 5000));
    const auto got = listener.received();
    EXPECT_EQ(got[0].appName, "Herd Hopper");
    EXPECT_EQ(got[0].summary, "Herd Hopper");
    EXPECT_EQ(got[0].body, "Zebber!!! Come Back!");
    EXPECT_EQ(got[0].icon, "applications-games");
}

// The game's own path: a reminder that fell due while the game was closed is shown when it starts,
// and the start schedules the four reminders afresh (no duplicates of any id).
TEST_F(SessionBusReminders, TheGameShowsWhatFellDueAndSchedulesTheFourAgain) {
    desktoptest::NotificationListener listener;
    ASSERT_TRUE(listener.ok()) << listener.why();
    {
        // Written before the host exists, so the game finds it as left over from an earlier run.
        // Id 2 was due 1000 seconds into 1970; id 3 is due at the start of 2100 and must not be
        // shown.
        std::ofstream f(desktop::RemindersFile(dir.path));
        f << R"([{"id":2,"due":1000,"title":"Herd Hopper","text":"Zebber!!! I prepared a present. 80G"},)"
          << R"({"id":3,"due":4102444800,"title":"Herd Hopper","text":"Zebber!!! I miss you!"}])";
    }
    game::HostOptions o;
    o.headless = true;
    o.dataDir = dir.path;
    game::GameHost host(o);
    engine::Engine& e = host.engine();
    e.MakeCurrent();
    // Installing the services delivers what is overdue, which is why the listener is already
    // running here.
    desktop::InstallDesktopServices(e, dir.path, "");  // no program: no timers
    ASSERT_TRUE(listener.WaitFor(1, 5000));
    EXPECT_EQ(listener.received()[0].body, "Zebber!!! I prepared a present. 80G");

    auto& device = e.Service<engine::Device>();
    // Time and offset are fixed before the manager is first used, so whatever it works out from
    // the device's clock is the same on each run.
    device.UseSimulatedClock(sys_days{year{2030} / 1 / 31} + hours(12));  // 21:00 in UTC+9
    device.SetUtcOffset(hours(9));
    // Called for its effect: creating the manager schedules the four reminders, and the returned
    // object is not needed.
    game::NotificationManager::Instance();
    // The cast proves that the installed service is the desktop one and gives access to Schedule.
    auto* reminders = dynamic_cast<DesktopReminders*>(&game::PlatformServices::Of(e).Notifications());
    ASSERT_NE(reminders, nullptr);
    const auto schedule = reminders->Schedule();
    ASSERT_EQ(schedule.size(), 4u);
    std::vector<int> ids;
    for (const auto& r : schedule) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5})) << "soonest first, each id once";
    EXPECT_EQ(listener.received().size(), 1u) << "nothing else was due";
}

}  // namespace
