/*
 * Turns drawn frames into numbered picture files without making the frame loop wait for the disk.
 * Update takes the key states once a frame, reads the picture through a callback, scales it, picks
 * a name and encodes it on the calling thread, then gives the bytes to a new writer thread. The
 * writers share the log with the caller under logMutex_, and TakeLog empties it. Finish joins the
 * writers, and the destructor calls it because the threads use the object.
 */
#include "apps/herdhop/desktop/CaptureTool.h"

#include <fstream>
#include <utility>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wduplicated-branches"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/render/gl/Png.h"

namespace desktop {

std::string CaptureTool::Extension(Format f) {
    switch (f) {
        case Format::RAW: return "raw";
        case Format::JPG: return "jpg";
        case Format::PNG: return "png";
        case Format::PPM: return "ppm";
    }
    return "ppm";
}

// Destroying a std::thread that is still joinable ends the program, so the writers are joined
// here. Lines not yet taken are dropped.
CaptureTool::~CaptureTool() { Finish(); }

std::string CaptureTool::uniqueFilename(int width, int height) {
    const std::string ext = Extension(format);
    // Runs once, since it fills folder. A folder set by the caller skips this block, so it is
    // neither created nor scanned and numbering goes on from counter.
    if (folder.empty()) {
        folder = (dataFolder_ / "screenshots").string();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Files already there keep their numbers: count the ones of this size and format.
        const std::string prefix = "screen_" + std::to_string(width) + "x" + std::to_string(height);
        // With three matching files the next name ends in _3. The counter is then shared by later
        // captures of other sizes and formats.
        counter = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.size() > ext.size() + 1 &&
                name.compare(name.size() - ext.size() - 1, std::string::npos, "." + ext) == 0)
                ++counter;
        }
    }
    return folder + "/screen_" + std::to_string(width) + "x" + std::to_string(height) + "_" +
           std::to_string(counter++) + "." + ext;
}

// Both sizes must be positive, and from.rgb must hold width * height * 3 bytes.
void CaptureTool::Scale(const Frame& from, int width, int height, std::vector<std::uint8_t>& to) {
    to.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Multiplying before dividing keeps the precision, and 64 bits keep the product from
        // overflowing. From 1920 rows to 1280, row 3 reads row 4 (5760 / 1280 = 4.5, cut down).
        const int sy = std::min(from.height - 1, static_cast<int>((static_cast<std::int64_t>(y) * from.height) / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(from.width - 1, static_cast<int>((static_cast<std::int64_t>(x) * from.width) / width));
            const std::size_t s = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(from.width) + static_cast<std::size_t>(sx)) * 3;
            const std::size_t d = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
            to[d] = from.rgb[s];
            to[d + 1] = from.rgb[s + 1];
            to[d + 2] = from.rgb[s + 2];
        }
    }
}

std::vector<std::uint8_t> CaptureTool::Encode(Format f, const std::vector<std::uint8_t>& rgb, int width, int height) {
    switch (f) {
        case Format::PNG: return engine::render::gl::EncodePng(rgb, width, height);
        case Format::JPG: {
            std::vector<std::uint8_t> out;
            // The encoder delivers its output in pieces, so the callback appends; 90 is the
            // quality out of 100.
            stbi_write_jpg_to_func(
                [](void* ctx, void* data, int size) {
                    auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
                    const auto* p = static_cast<const std::uint8_t*>(data);
                    o->insert(o->end(), p, p + size);
                },
                &out, width, height, 3, rgb.data(), 90);
            return out;
        }
        // Bare pixels without a header: a reader has to take the size from the file name.
        case Format::RAW: return rgb;
        case Format::PPM: {
            const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
            std::vector<std::uint8_t> out(header.begin(), header.end());
            out.insert(out.end(), rgb.begin(), rgb.end());
            return out;
        }
    }
    return {};
}

std::string CaptureTool::Update(bool kDown, bool vHeld, const ReadFrame& read) {
    // A request made through CaptureScreenshot stays set until this call, even if the key was not
    // pressed.
    captureScreenshot = captureScreenshot || kDown;
    captureVideo = vHeld;
    if (!captureScreenshot && !captureVideo) return {};
    // Cleared before the read, so a frame that cannot be read loses its request instead of
    // retrying.
    captureScreenshot = false;
    Frame frame;
    if (!read || !read(frame) || frame.width <= 0 || frame.height <= 0) return {};
    if (!haveImage_) {
        image_.assign(static_cast<std::size_t>(captureWidth) * static_cast<std::size_t>(captureHeight) * 3, 0);
        haveImage_ = true;
        ++imagesMade_;
    }
    Scale(frame, captureWidth, captureHeight, image_);
    const std::string name = uniqueFilename(captureWidth, captureHeight);
    // Holding the video key starts a writer a frame: the finished ones are joined now and then.
    if (writers_.size() >= 16) {
        // Bounds the threads at 16. This call may wait for the disk, as it joins all of them.
        for (auto& t : writers_) t.join();
        writers_.clear();
    }
    // The writer owns its name and bytes and touches nothing else.
    auto bytes = Encode(format, image_, captureWidth, captureHeight);
    // The thread captures this for the mutex and the log, so the object must outlive it. The name
    // returned below means that writing has begun, not that it succeeded.
    writers_.emplace_back([this, name, bytes = std::move(bytes)] {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // The stream is tested after close, so a failure while flushing the last bytes is reported
        // as well.
        const std::string line = out ? "Wrote screenshot " + name + " of size " + std::to_string(bytes.size())
                                     : "Could not write screenshot " + name;
        std::lock_guard lock(logMutex_);
        log_.push_back(line);
    });
    if (!optimizeForManyScreenshots) {
        image_.clear();
        haveImage_ = false;
    }
    return name;
}

std::vector<std::string> CaptureTool::TakeLog() {
    std::lock_guard lock(logMutex_);
    // exchange hands over the lines and leaves an empty list under the same lock, so no line is
    // lost or returned twice.
    return std::exchange(log_, {});
}

std::vector<std::string> CaptureTool::Finish() {
    for (auto& t : writers_)
        if (t.joinable()) t.join();
    writers_.clear();
    return TakeLog();
}

}  // namespace desktop
