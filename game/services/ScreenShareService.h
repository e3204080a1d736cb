#pragma once
// Captures the whole screen as a PNG file and hands it to the platform's share target. The capture
// is taken once the current frame has been drawn; the answer (the file, or why there is none) comes
// back on the main thread.
#include <functional>
#include <string>
#include <vector>

namespace game {

struct ShareRequest {
    std::string fileName;      // "yyyy-MM-dd-HHmmss.png"
    std::string mimeType = "image/png";
    std::string subject;       // the share's subject line
    std::string chooserTitle;  // the title of the share target's chooser
};

class ScreenShareService {
public:
    virtual ~ScreenShareService() = default;
    // `done` gets the written file's path, or an empty path and the reason.
    virtual void ShareScreenshot(const ShareRequest& request,
                                 std::function<void(const std::string& path, const std::string& why)> done) = 0;
};

// The stand-in where the platform has no screen to capture (headless): it keeps the requests and
// answers that there is no screen.
class RecordingScreenShareService : public ScreenShareService {
public:
    void ShareScreenshot(const ShareRequest& request,
                         std::function<void(const std::string&, const std::string&)> done) override {
        requests.push_back(request);
        if (done) done("", "no screen to capture");
    }
    std::vector<ShareRequest> requests;
};

}  // namespace game
