/*
 * Builds the reminder and screenshot services and hands them over to PlatformServices, which takes
 * ownership. A second entry serves a process that only delivers due reminders and ends. Both take
 * the schedule path from RemindersFile, so the running game and a timer's process work on the same
 * file.
 */
#include "apps/herdhop/desktop/DesktopServices.h"

#include <iostream>
#include <memory>

#include "apps/herdhop/desktop/DesktopReminders.h"
#include "apps/herdhop/desktop/DesktopShare.h"
#include "engine/core/Engine.h"
#include "game/services/PlatformServices.h"

namespace desktop {

namespace {
// An icon of the desktop's theme: the game installs no icon files of its own.
constexpr const char* kIcon = "applications-games";
}  // namespace

std::filesystem::path RemindersFile(const std::filesystem::path& dataDir) { return dataDir / "reminders.json"; }

void InstallDesktopServices(engine::Engine& e, const std::filesystem::path& dataDir, const std::string& program) {
    DesktopReminders::Options o;
    o.file = RemindersFile(dataDir);
    o.dataDir = dataDir;
    o.program = program;
    o.iconPath = kIcon;
    auto reminders = std::make_unique<DesktopReminders>(std::move(o));
    engine::Log& log = e.log();
    // Delivery and the UsesTimers query come before the std::move below, which leaves `reminders`
    // null.
    reminders->DeliverDue([&log](const std::string& line) { log.Info(line); });
    log.Info(reminders->UsesTimers() ? "Reminders: user timers of systemd"
                                     : "Reminders: shown at the next start once due (no user timers here)");
    game::PlatformServices::Of(e).SetNotifications(std::move(reminders));
    game::PlatformServices::Of(e).SetShare(std::make_unique<DesktopScreenShare>());
}

int DeliverRemindersNow(const std::filesystem::path& dataDir) {
    // `program` stays empty, so this short run sets up no timers of its own.
    DesktopReminders::Options o;
    o.file = RemindersFile(dataDir);
    o.iconPath = kIcon;
    DesktopReminders reminders(std::move(o));
    reminders.DeliverDue([](const std::string& line) { std::cout << line << "\n"; });
    // The status is 0 whether or not a reminder was shown; DeliverDue's count is not passed on.
    return 0;
}

}  // namespace desktop
