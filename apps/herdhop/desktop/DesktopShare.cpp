/*
 * Saves requested screenshots and opens them in another program. ShareScreenshot only queues a
 * request; the work waits for AfterFrame, which has the renderer and a drawn frame. One read-back
 * serves all queued requests, and a callback, where given, gets either the saved path or an error
 * text.
 */
#include "apps/herdhop/desktop/DesktopShare.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/Png.h"

extern char** environ;

namespace desktop {

namespace {

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::filesystem::path PicturesFolder() {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (FILE* p = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
        char line[4096] = {};
        const bool got = fgets(line, sizeof line, p) != nullptr;
        const int rc = pclose(p);
        // `line` starts zeroed, so a failed fgets gives an empty string here. With HOME=/home/u,
        // the answer "/home/u\n" trims to the home folder and falls through to ~/Pictures.
        const std::string dir = Trimmed(line);
        // xdg-user-dir answers the home folder itself when no pictures folder is set.
        const char* home = std::getenv("HOME");
        if (got && rc == 0 && !dir.empty() && (home == nullptr || dir != Trimmed(home))) return dir;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::filesystem::path(home) / "Pictures";
    return std::filesystem::current_path();
}

void DesktopScreenShare::ShareScreenshot(const game::ShareRequest& request,
                                         std::function<void(const std::string&, const std::string&)> done) {
    pending_.push_back({request, std::move(done)});
}

void DesktopScreenShare::AfterFrame(engine::render::gl::GlRenderer& renderer) {
    for (auto it = openers_.begin(); it != openers_.end();) {
        int status = 0;
        // waitpid gives 0 while the opener still runs; its pid or -1 both mean there is nothing
        // left to wait for. WNOHANG keeps the frame from blocking.
        it = waitpid(*it, &status, WNOHANG) != 0 ? openers_.erase(it) : it + 1;
    }
    if (pending_.empty()) return;
    // Working on a moved-out list lets a callback queue another screenshot without changing the
    // vector being looped over; that one waits for the next call.
    auto work = std::move(pending_);
    pending_.clear();
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    const bool read = renderer.ReadPixels(rgb, w, h);
    for (auto& p : work) {
        if (!read) {
            if (p.done) p.done("", "the frame could not be read back");
            continue;
        }
        // Only the file's own name is taken from the request: it can never name another folder.
        const auto name = std::filesystem::path(p.request.fileName).filename();
        if (name.empty() || name == "." || name == "..") {
            if (p.done) p.done("", "no file name");
            continue;
        }
        const auto folder = PicturesFolder() / "Herd Hopper";
        std::error_code ec;
        // The error_code overload does not throw; a folder that could not be made shows up as
        // WritePng's failure.
        std::filesystem::create_directories(folder, ec);
        const auto path = folder / name;
        std::string error;
        if (!engine::render::gl::WritePng(path, rgb, w, h, &error)) {
            if (p.done) p.done("", error);
            continue;
        }
        const char* chosen = std::getenv("HERDHOP_SHARE_OPENER");
        const std::string opener = chosen != nullptr && *chosen != '\0' ? chosen : "xdg-open";
        const std::string file = path.string();
        char* argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(file.c_str()), nullptr};
        pid_t pid = 0;
        // The callback reports the saved file even if the opener did not start, since the PNG is
        // already written.
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) == 0) openers_.push_back(pid);
        if (p.done) p.done(file, "");
    }
}

}  // namespace desktop
