/*
 * Keeps a schedule of reminders in a JSON file and shows the due ones as desktop notifications.
 * Scheduling replaces the entry with the same id, saves the file and, when the user's systemd
 * answered at construction, sets a one-shot timer that starts the configured program with
 * `--deliver-reminders`. That command line names no reminder, so the file carries them from one
 * run to the next. Delivery reads the file again, shows what is due and writes back the rest.
 * Running commands, showing and the clock can each be replaced through the options.
 */
#include "apps/herdhop/desktop/DesktopReminders.h"

#include <fcntl.h>
#include <libnotify/notify.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

extern char** environ;

namespace desktop {

bool ShowDesktopNotification(const std::string& appName, const std::string& title, const std::string& text,
                             const std::string& iconPath, std::string* why) {
    static std::once_flag once;
    // Set by the first call and kept for the life of the process: later calls neither change the
    // application name nor retry a failed start.
    static bool ready = false;
    std::call_once(once, [&] { ready = notify_init(appName.c_str()); });
    if (!ready) {
        if (why) *why = "the notification library could not start";
        return false;
    }
    // The library follows the notification service's owner through bus signals, which arrive on the
    // default main context: the game runs no GLib loop, so they are taken in here (a service that was
    // restarted is then found again).
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    NotifyNotification* n =
        notify_notification_new(title.c_str(), text.c_str(), iconPath.empty() ? nullptr : iconPath.c_str());
    notify_notification_set_urgency(n, NOTIFY_URGENCY_NORMAL);
    // The new string variant is floating, and the hint takes it over, so it needs no unref here.
    notify_notification_set_hint(n, "desktop-entry", g_variant_new_string("herdhop"));
    GError* error = nullptr;
    const bool ok = notify_notification_show(n, &error);
    // The message belongs to `error`, so it is copied into `why` before the error is freed.
    if (!ok && why) *why = error ? error->message : "the notification service did not answer";
    if (error) g_error_free(error);
    g_object_unref(G_OBJECT(n));
    return ok;
}

bool RunProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    // These pointers borrow the strings in `argv`, which outlive the spawn; the list must end with
    // a null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH, so bare names such as `systemctl` work. A failure comes back as the return
    // value.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // Blocks until the child ends; a signal arriving meanwhile only restarts the wait.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child killed by a signal counts as failed, like one with a nonzero exit status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

DesktopReminders::DesktopReminders(Options options) : options_(std::move(options)) {
    if (!options_.run) options_.run = RunProgram;
    if (!options_.show) {
        // Copied so that the stored lambda holds no pointer to this object.
        const std::string icon = options_.iconPath;
        options_.show = [icon](const ScheduledReminder& r, std::string* why) {
            return ShowDesktopNotification(r.title, r.title, r.text, icon, why);
        };
    }
    // User timers need the user's own systemd; asking it is how to know it runs.
    timers_ = !options_.program.empty() && options_.run({"systemctl", "--user", "show-environment"});
}

std::chrono::system_clock::time_point DesktopReminders::Now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

std::vector<ScheduledReminder> DesktopReminders::Load() const {
    std::ifstream in(options_.file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, broken JSON gives a discarded value, which is no array, so the schedule
    // reads as empty.
    const auto j = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<ScheduledReminder> out;
    if (!j.is_array()) return out;
    for (const auto& e : j) {
        // A missing key yields null and fails its type check, so the typed reads below cannot
        // throw for an absent field.
        if (!e.is_object() || !e.value("id", nlohmann::json()).is_number_integer() ||
            !e.value("due", nlohmann::json()).is_number_integer() || !e.value("title", nlohmann::json()).is_string() ||
            !e.value("text", nlohmann::json()).is_string())
            continue;  // a damaged entry is dropped, the others are kept
        out.push_back({e["id"].get<int>(), e["due"].get<std::int64_t>(), e["title"].get<std::string>(),
                       e["text"].get<std::string>()});
    }
    return out;
}

void DesktopReminders::Save(const std::vector<ScheduledReminder>& all) const {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& r : all) j.push_back({{"id", r.id}, {"due", r.dueUtc}, {"title", r.title}, {"text", r.text}});
    // Written beside and renamed over: a crash leaves the old schedule or the new one, never half.
    std::error_code ec;
    if (!options_.file.parent_path().empty()) std::filesystem::create_directories(options_.file.parent_path(), ec);
    const auto tmp = options_.file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump(1) << "\n";
        if (!out) return;
    }
    // Both names are in one directory, so the rename never crosses file systems. With `ec` a
    // failure does not throw.
    std::filesystem::rename(tmp, options_.file, ec);
}

std::vector<ScheduledReminder> DesktopReminders::Schedule() const { return Load(); }

void DesktopReminders::SendNotification(const game::LocalNotification& n) {
    using namespace std::chrono;
    const auto due = Now() + milliseconds(std::max<std::int64_t>(0, n.delayMs));
    // Whole seconds, rounded up: a reminder never comes early.
    ScheduledReminder r{n.id, ceil<seconds>(due.time_since_epoch()).count(), n.title, n.text};
    auto all = Load();
    std::erase_if(all, [&](const ScheduledReminder& o) { return o.id == n.id; });
    all.push_back(r);
    // Soonest first, which is also the order in which DeliverDue shows them.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.dueUtc < b.dueUtc; });
    Save(all);
    if (!timers_) return;
    const std::string unit = kUnitPrefix + std::to_string(n.id);
    // The id's earlier timer goes first: one reminder per id, whatever was scheduled before.
    options_.run({"systemctl", "--user", "stop", unit + ".timer"});
    // Rounded up, with a minimum of one second: 1500 ms gives 2499 / 1000 = 2, while 0 ms gives 0
    // and is raised to 1.
    const auto secs = std::max<std::int64_t>(1, (n.delayMs + 999) / 1000);
    // `--collect` unloads the unit even after a failure, leaving its name free for the next
    // schedule of this id. Without the accuracy setting systemd may delay a timer by up to a
    // minute.
    options_.run({"systemd-run", "--user", "--quiet", "--collect", "--unit=" + unit,
                  "--on-active=" + std::to_string(secs) + "s", "--timer-property=AccuracySec=1s", options_.program,
                  "--deliver-reminders", "--data-dir", options_.dataDir.string()});
}

int DesktopReminders::DeliverDue(const std::function<void(const std::string&)>& log) {
    using namespace std::chrono;
    // Rounded down, so a reminder due at second 100 is still held at 99.9 and shown from 100 on.
    const auto now = duration_cast<seconds>(Now().time_since_epoch()).count();
    auto all = Load();
    std::vector<ScheduledReminder> kept;
    int shown = 0;
    for (const auto& r : all) {
        if (r.dueUtc > now) {
            kept.push_back(r);
            continue;
        }
        std::string why;
        if (options_.show(r, &why)) {
            ++shown;
            if (log) log("Reminder " + std::to_string(r.id) + " shown: " + r.text);
        } else {
            kept.push_back(r);
            if (log) log("Reminder " + std::to_string(r.id) + " not shown (" + why + "); kept for the next start");
        }
    }
    // Entries leave the list only by being shown, so equal sizes mean there is nothing to write.
    if (kept.size() != all.size()) Save(kept);
    return shown;
}

}  // namespace desktop
