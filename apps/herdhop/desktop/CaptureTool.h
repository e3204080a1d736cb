#pragma once
// The capture tool of the desktop client: "k" captures the frame once, holding "v" captures every
// frame. Each capture is the drawn frame scaled to captureWidth x captureHeight and written as
// "{folder}/screen_{w}x{h}_{n}.{ext}" (RAW, JPG, PNG or PPM) on a worker thread; the folder defaults
// to the data folder's "screenshots", and the numbering continues after the files already there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop {

class CaptureTool {
public:
    enum class Format { RAW = 0, JPG = 1, PNG = 2, PPM = 3 };
    static std::string Extension(Format f);

    // The drawn frame: RGB, rows top first.
    struct Frame {
        std::vector<std::uint8_t> rgb;
        int width = 0, height = 0;
    };
    using ReadFrame = std::function<bool(Frame&)>;

    explicit CaptureTool(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}
    ~CaptureTool();
    CaptureTool(const CaptureTool&) = delete;
    CaptureTool& operator=(const CaptureTool&) = delete;

    int captureWidth = 720;
    int captureHeight = 1280;
    bool optimizeForManyScreenshots = true;
    Format format = Format::PPM;
    std::string folder;  // empty: the default folder
    int counter = 0;
    bool captureScreenshot = false;
    bool captureVideo = false;

    // Asks for one capture in the coming frame.
    void CaptureScreenshot() { captureScreenshot = true; }
    // The next file name; sets up the default folder and the numbering on first use.
    std::string uniqueFilename(int width, int height);

    // Once a frame, after drawing: `kDown` the key "k" went down this frame, `vHeld` the key "v" is held.
    // Returns the file name a capture was started for, or empty.
    std::string Update(bool kDown, bool vHeld, const ReadFrame& read);
    // Waits for the writers; the lines they logged ("Wrote screenshot NAME of size N").
    std::vector<std::string> Finish();
    // Lines the writers logged since the last call (never blocks).
    std::vector<std::string> TakeLog();
    // How many capture images were made (one, with optimizeForManyScreenshots; one a capture without).
    int imagesMade() const { return imagesMade_; }

    // The bytes of a capture in a format (the PPM header included).
    static std::vector<std::uint8_t> Encode(Format f, const std::vector<std::uint8_t>& rgb, int width, int height);
    // Scales an RGB picture to another size (nearest pixel).
    static void Scale(const Frame& from, int width, int height, std::vector<std::uint8_t>& to);

private:
    std::filesystem::path dataFolder_;
    std::vector<std::uint8_t> image_;  // the capture image, kept between captures when optimising
    bool haveImage_ = false;
    int imagesMade_ = 0;
    std::vector<std::thread> writers_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

}  // namespace desktop
