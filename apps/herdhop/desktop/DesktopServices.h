#pragma once
// The desktop's own platform services, put in before the game's managers start: reminders as desktop
// notifications (reminders that fell due while the game was closed are shown first) and the share
// target for screenshots.
#include <filesystem>
#include <string>

namespace engine {
class Engine;
}

namespace desktop {

// The schedule file of the reminders in a data folder.
std::filesystem::path RemindersFile(const std::filesystem::path& dataDir);

void InstallDesktopServices(engine::Engine& e, const std::filesystem::path& dataDir, const std::string& program);

// `herdhop --deliver-reminders`: shows the reminders of the data folder whose time has passed (a user
// timer runs it while the game is closed). Returns the process's exit status.
int DeliverRemindersNow(const std::filesystem::path& dataDir);

}  // namespace desktop
