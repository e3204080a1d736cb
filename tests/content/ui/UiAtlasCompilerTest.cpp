// The UI atlas compiler, run as the build runs it: bad SVG sources fail with the file and line,
// good ones land in the atlas with their nine-slice margins, and the skin reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/render/gl/Skin.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty work directory: Write puts SVG sources into src, and Run points the
// compiler at src, with its results going to out and its messages to log. Tests in one process
// share the path because it is built from the process id, so SetUp clears it before use.
class UiAtlasCompiler : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("herdhop-uiatlas-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
    }
    void TearDown() override {
        // The overload taking an error code does not throw on a filesystem error, so a failed
        // cleanup cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The temporary stream closes at the end of the statement, so the file is complete before Run
    // starts. Writing the same name again replaces the old text.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / "src" / name) << text; }
    // Runs the compiler; returns its exit status and fills `output` with what it printed.
    int Run(std::string& output) {
        const fs::path tool = fs::path(HERDHOP_BINARY_DIR) / "content" / "herdhop-uiatlasc";
        // The order of the redirections matters: stdout goes to the log first, then 2>&1 sends
        // stderr to the same place. The other way round, error messages would miss the log that
        // the tests search.
        const std::string cmd = tool.string() + " --out " + (dir / "out").string() + " " + (dir / "src").string() + " > " +
                                (dir / "log").string() + " 2>&1";
        const int status = std::system(cmd.c_str());
        std::ifstream in(dir / "log");
        std::ostringstream s;
        s << in.rdbuf();
        output = s.str();
        // std::system returns a wait status, not the exit code, so the code has to be extracted.
        // -1 stands for a command that did not exit normally and cannot be mistaken for the 0 or 1
        // the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
};

// The data-slice numbers are left, top, right and bottom in canvas units. At two pixels per unit,
// 10 8 12 6 is read back as 20, 16, 24 and 12.
const char* kGood =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"40\" data-slice=\"10 8 12 6\">\n"
    "  <rect width=\"100\" height=\"40\" rx=\"10\" fill=\"#ff0000\"/>\n"
    "</svg>\n";

TEST_F(UiAtlasCompiler, BadSourcesFailWithFileAndLine) {
    struct Case {
        const char* text;
        const char* where;
        const char* words;
    };
    const Case cases[] = {
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">\n<rect width=\"4\"\n</svg>\n", "bad.svg:3: error:", ""},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\">\n</svg>\n", "bad.svg:1: error:", "width and a height"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"\n  width=\"20\" height=\"20\" data-slice=\"12 2 12 2\">\n</svg>\n",
         "bad.svg:2: error:", "data-slice"},
        {"", "bad.svg:1: error:", "empty"},
    };
    for (const Case& c : cases) {
        Write("bad.svg", c.text);
        // A valid source lies beside the bad one, so the missing skin.bin shows that a single
        // fault holds back the whole atlas.
        Write("good.svg", kGood);
        std::string out;
        EXPECT_EQ(Run(out), 1) << c.text;
        EXPECT_NE(out.find(c.where), std::string::npos) << out;
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(dir / "out" / "UI" / "skin.bin")) << "nothing is written when a source is bad";
    }
}

TEST_F(UiAtlasCompiler, PicturesLandInTheAtlasWithTheirMargins) {
    Write("button_red.svg", kGood);
    Write("dot.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><circle cx=\"4\" cy=\"4\" r=\"4\" fill=\"#00f\"/></svg>");
    std::string out;
    ASSERT_EQ(Run(out), 0) << out;
    engine::render::gl::Skin skin;
    std::string error;
    ASSERT_TRUE(skin.Load(dir / "out", &error)) << error;
    ASSERT_EQ(skin.size(), 2u);
    const auto* b = skin.Find("button_red");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 200);  // two pixels per canvas unit
    EXPECT_EQ(b->height, 80);
    EXPECT_EQ(b->left, 20);
    EXPECT_EQ(b->top, 16);
    EXPECT_EQ(b->right, 24);
    EXPECT_EQ(b->bottom, 12);
    EXPECT_FLOAT_EQ(b->unitsPerPixel, 0.5f);
    // The middle of the red button is red and opaque; the dot has no margins.
    const auto px = skin.Cut(*b);
    // Byte offset of the centre pixel, at four bytes per pixel: (40 * 200 + 100) * 4 = 32400. Red
    // is at that offset, blue at +2 and alpha at +3.
    const std::size_t mid = (static_cast<std::size_t>(b->height / 2) * static_cast<std::size_t>(b->width) + static_cast<std::size_t>(b->width / 2)) * 4;
    EXPECT_EQ(px[mid], 255);
    EXPECT_EQ(px[mid + 2], 0);
    EXPECT_EQ(px[mid + 3], 255);
    EXPECT_FALSE(skin.Find("dot")->sliced());
}

TEST(Skin, DamagedFilesAreRefused) {
    engine::render::gl::Skin skin;
    std::string error;
    EXPECT_FALSE(skin.Parse("XXXX", "", &error));
    // The explicit length, 4 + 4 + 4 + 7 = 19, keeps the zero bytes, the first of which would
    // otherwise end the string. The expected message shows that parsing gets as far as inflating
    // the data.
    EXPECT_FALSE(skin.Parse(std::string("HHSK\x02\0\0\0\x02\0\0\0garbage", 19), "", &error));
    EXPECT_NE(error.find("inflate"), std::string::npos) << error;
}

}  // namespace
