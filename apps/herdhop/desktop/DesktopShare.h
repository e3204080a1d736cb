#pragma once
// Screenshots to share on the desktop: the frame after the request has been drawn is read back,
// written as PNG into the user's pictures folder (XDG: $XDG_PICTURES_DIR, else `xdg-user-dir
// PICTURES`, else ~/Pictures) under "Herd Hopper", and opened with the desktop's file opener
// (xdg-open; $HERDHOP_SHARE_OPENER names another program), from where the user shares it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/services/ScreenShareService.h"

namespace engine::render::gl {
class GlRenderer;
}

namespace desktop {

// The folder screenshots are saved in.
std::filesystem::path PicturesFolder();

class DesktopScreenShare : public game::ScreenShareService {
public:
    void ShareScreenshot(const game::ShareRequest& request,
                         std::function<void(const std::string&, const std::string&)> done) override;
    // After the frame is drawn: captures and writes what was asked for.
    void AfterFrame(engine::render::gl::GlRenderer& renderer);

private:
    struct Pending {
        game::ShareRequest request;
        std::function<void(const std::string&, const std::string&)> done;
    };
    std::vector<Pending> pending_;
    std::vector<int> openers_;  // the opener processes, reaped once they end
};

}  // namespace desktop
