#pragma once
// Local notifications on the Linux desktop. Each scheduled reminder is kept in a small file of the
// data folder (id, due time, title, text); sending an id again replaces its entry. Reminders are
// shown as desktop notifications (the freedesktop notification service on the session D-Bus, through
// libnotify):
// - where the user's systemd runs, a transient user timer per id starts `herdhop --deliver-reminders`
//   at the due time, so the reminder comes while the game is closed (a new timer replaces the id's
//   old one);
// - otherwise, and for any the timer could not show, at the next start of the game once the time
//   has passed.
// A reminder that could not be shown (no notification service) stays in the file for the next try.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/services/LocalNotificationService.h"

namespace desktop {

struct ScheduledReminder {
    int id = 0;
    std::int64_t dueUtc = 0;  // seconds since the epoch
    std::string title;
    std::string text;
    bool operator==(const ScheduledReminder&) const = default;
};

// Shows one desktop notification; false (with the reason) when no notification service took it.
bool ShowDesktopNotification(const std::string& appName, const std::string& title, const std::string& text,
                             const std::string& iconPath, std::string* why);

class DesktopReminders : public game::LocalNotificationService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Show = std::function<bool(const ScheduledReminder&, std::string* why)>;
    // Runs a program with its arguments (no shell); true when it exited with status 0.
    using Runner = std::function<bool(const std::vector<std::string>& argv)>;

    struct Options {
        std::filesystem::path file;     // the schedule, e.g. DATA/reminders.json
        std::filesystem::path dataDir;  // handed to the timer's command
        std::string program;            // this game's executable, for the timers; empty: no timers
        Clock clock;                    // empty: the system clock
        Show show;                      // empty: libnotify
        Runner run;                     // empty: posix_spawnp
        std::string iconPath;           // the notification's icon (may be empty)
    };

    explicit DesktopReminders(Options options);

    void SendNotification(const game::LocalNotification& notification) override;

    // Shows the reminders whose time has passed and drops them from the schedule; returns how many
    // were shown. Log lines go to `log` when given.
    int DeliverDue(const std::function<void(const std::string&)>& log = {});

    std::vector<ScheduledReminder> Schedule() const;
    // Whether reminders are handed to user timers (the user's systemd answered).
    bool UsesTimers() const { return timers_; }

    static constexpr const char* kUnitPrefix = "herdhop-reminder-";

private:
    std::vector<ScheduledReminder> Load() const;
    void Save(const std::vector<ScheduledReminder>& all) const;
    std::chrono::system_clock::time_point Now() const;

    Options options_;
    bool timers_ = false;
};

// The default runner: posix_spawnp with stdout and stderr sent to /dev/null, waiting for the exit.
bool RunProgram(const std::vector<std::string>& argv);

}  // namespace desktop
