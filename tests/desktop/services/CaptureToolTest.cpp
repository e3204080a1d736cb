// The capture tool: file names and their numbering, the keys, the formats and the kept image.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "apps/herdhop/desktop/CaptureTool.h"

namespace {

namespace fs = std::filesystem;
using desktop::CaptureTool;

// Owns a fresh temporary directory for one test. The destructor removes it with everything inside,
// also when an ASSERT leaves the test early.
struct Folder {
    Folder() {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/herdhop-capture-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Folder() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A drawn frame of 90 x 160 with a gradient, so scaling shows.
bool Drawn(CaptureTool::Frame& f) {
    f.width = 90;
    f.height = 160;
    f.rgb.resize(90 * 160 * 3);
    // i / 3 is the pixel's index, so its three channels are equal: pixel 0 holds 0, pixel 1 holds
    // 1, and pixel 251 starts again at 0.
    for (std::size_t i = 0; i < f.rgb.size(); ++i) f.rgb[i] = static_cast<std::uint8_t>(i / 3 % 251);
    return true;
}

// A file that cannot be opened gives an empty vector, so a missing capture shows up as a size
// mismatch.
std::vector<std::uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CaptureTool, TheFirstCaptureContinuesAfterTheFilesAlreadyInTheDefaultFolder) {
    Folder data;
    fs::create_directories(data.path / "screenshots");
    std::ofstream(data.path / "screenshots" / "screen_720x1280_0.ppm") << "x";
    std::ofstream(data.path / "screenshots" / "screen_720x1280_1.ppm") << "x";
    std::ofstream(data.path / "screenshots" / "screen_720x1280_7.png") << "x";  // another format
    std::ofstream(data.path / "screenshots" / "screen_360x640_0.ppm") << "x";   // another size
    CaptureTool tool(data.path);
    // Numbering looks at files of the same size and extension: 0 and 1 are taken, so this one is
    // 2. The PNG numbered 7 and the 360 x 640 file have no say.
    EXPECT_EQ(tool.Update(true, false, Drawn), (data.path / "screenshots" / "screen_720x1280_2.ppm").string());
    EXPECT_EQ(tool.folder, (data.path / "screenshots").string());
    EXPECT_EQ(tool.Update(false, false, Drawn), "") << "no key, no capture";
    // This leaves a request that the next Update carries out although no key is down.
    tool.CaptureScreenshot();
    EXPECT_EQ(tool.Update(false, false, Drawn), (data.path / "screenshots" / "screen_720x1280_3.ppm").string());
    // Files are written in the background, so Finish has to come before they are read back. It
    // returns one log line per written file.
    auto log = tool.Finish();
    ASSERT_EQ(log.size(), 2u);
    std::sort(log.begin(), log.end());  // the writers end in any order
    const std::string header = "P6\n720 1280\n255\n";
    // The header is 16 bytes and the pixels take 720 * 1280 * 3 = 2,764,800, which makes 2,764,816
    // in all.
    const std::size_t size = header.size() + 720u * 1280u * 3u;
    EXPECT_EQ(log[0], "Wrote screenshot " + (data.path / "screenshots" / "screen_720x1280_2.ppm").string() +
                          " of size " + std::to_string(size));
    const auto bytes = Bytes(data.path / "screenshots" / "screen_720x1280_2.ppm");
    ASSERT_EQ(bytes.size(), size);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);
    // Scaled 8 times: the first source pixel fills the first 8 x 8 block.
    EXPECT_EQ(bytes[header.size() + 7 * 3], 0);
    // Output pixel 8 is the first one taken from source pixel 1, whose value is 1.
    EXPECT_EQ(bytes[header.size() + 8 * 3], 1);
}

TEST(CaptureTool, HoldingTheVideoKeyWritesAFileAFrame) {
    Folder data;
    CaptureTool tool(data.path);
    tool.folder = data.path.string();
    tool.captureWidth = 36;
    tool.captureHeight = 64;
    // The key is down for frames 0 to 3 and up for frame 4, so four files appear, numbered 0 to 3.
    for (int frame = 0; frame < 5; ++frame) tool.Update(false, frame < 4, Drawn);
    EXPECT_EQ(tool.Finish().size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path), fs::directory_iterator()), 4);
    EXPECT_TRUE(fs::exists(data.path / "screen_36x64_3.ppm"));
    // The counter holds the number of the next file, which is 4 after files 0 to 3.
    EXPECT_EQ(tool.counter, 4) << "a folder set by hand is not counted";
    EXPECT_EQ(tool.imagesMade(), 1) << "one image, kept between captures";
}

TEST(CaptureTool, WithoutOptimisingEachCaptureMakesANewImage) {
    Folder data;
    CaptureTool tool(data.path);
    tool.optimizeForManyScreenshots = false;
    tool.captureWidth = 9;
    tool.captureHeight = 16;
    for (int i = 0; i < 3; ++i) tool.Update(true, false, Drawn);
    tool.Finish();
    EXPECT_EQ(tool.imagesMade(), 3);
}

TEST(CaptureTool, EveryFormatHasItsExtensionAndItsBytes) {
    struct Case {
        CaptureTool::Format format;
        const char* ext;
        std::vector<std::uint8_t> start;
    };
    const Case cases[] = {
        {CaptureTool::Format::RAW, "raw", {}},
        {CaptureTool::Format::JPG, "jpg", {0xFF, 0xD8, 0xFF}},
        {CaptureTool::Format::PNG, "png", {0x89, 'P', 'N', 'G'}},
        {CaptureTool::Format::PPM, "ppm", {'P', '6', '\n'}},
    };
    for (const auto& c : cases) {
        // A new folder for each format lets the number in the expected name be 0 each time.
        Folder data;
        CaptureTool tool(data.path);
        tool.format = c.format;
        tool.captureWidth = 18;
        tool.captureHeight = 32;
        const std::string name = tool.Update(true, false, Drawn);
        // Update returns the name while the file may still be in the making; Finish waits for it
        // before Bytes opens it.
        tool.Finish();
        EXPECT_EQ(fs::path(name).filename().string(), std::string("screen_18x32_0.") + c.ext);
        const auto bytes = Bytes(name);
        ASSERT_GE(bytes.size(), c.start.size()) << c.ext;
        EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), bytes.begin())) << c.ext;
        if (c.format == CaptureTool::Format::RAW) {
            EXPECT_EQ(bytes.size(), 18u * 32u * 3u);
        }
    }
}

TEST(CaptureTool, AFrameThatCannotBeReadWritesNothing) {
    Folder data;
    CaptureTool tool(data.path);
    // When the reader returns false, Update gives back an empty name and nothing is queued, so the
    // log stays empty too.
    EXPECT_EQ(tool.Update(true, false, [](CaptureTool::Frame&) { return false; }), "");
    EXPECT_TRUE(tool.Finish().empty());
}

}  // namespace
