// The desktop client end to end: herdhop opens its window on a virtual X display, plays a
// script (the title, loading into the lobby, a tap that starts a run) and writes screenshots
// and snapshots of given frames. The pictures must show something and differ from one another,
// and the run's distance label must move on between two frames of the run.
#include <gtest/gtest.h>

#include <thread>

#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads a big-endian number, the order PNG uses for lengths and sizes. The bytes are widened
// before shifting because a top byte of 128 or more would not fit a signed int after a shift by
// 24.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads an 8-bit RGB, non-interlaced PNG (what the client writes), undoing every row filter.
bool ReadPng(const fs::path& path, Picture& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The minimum is the 8-byte signature plus a whole IHDR chunk: 4 length, 4 type, 13 body and 4
    // checksum bytes.
    if (f.size() < 8 + 25 || f[1] != 'P' || f[2] != 'N' || f[3] != 'G') {
        why = "not a PNG";
        return false;
    }
    std::vector<std::uint8_t> idat;
    // Walks the chunks after the signature. Each has 12 bytes besides its body, and types other
    // than IHDR and IDAT are stepped over. Checksums are not compared.
    for (std::size_t pos = 8; pos + 12 <= f.size();) {
        const std::uint32_t len = Be32(&f[pos]);
        // A chunk that claims more than the file holds ends the walk. The size check after
        // inflating then decides whether enough picture data was gathered.
        if (pos + 12 + len > f.size()) break;
        const std::string type(f.begin() + static_cast<long>(pos + 4), f.begin() + static_cast<long>(pos + 8));
        const std::uint8_t* body = &f[pos + 8];
        if (type == "IHDR") {
            out.width = static_cast<int>(Be32(body));
            out.height = static_cast<int>(Be32(body + 4));
            // These header bytes are the bit depth, the colour type (2 is plain RGB) and the
            // interlace method. The code below relies on three bytes per pixel and rows in order.
            if (body[8] != 8 || body[9] != 2 || body[12] != 0) {
                why = "not 8-bit RGB";
                return false;
            }
        } else if (type == "IDAT") {
            // A PNG may split its picture over several IDAT chunks, but they form one zlib stream,
            // so the bodies are joined before inflating.
            idat.insert(idat.end(), body, body + len);
        }
        pos += 12 + len;
    }
    const std::size_t stride = static_cast<std::size_t>(out.width) * 3;
    // Each stored row starts with one filter byte. For a 360 x 640 picture the stride is 1080, so
    // the buffer is 1081 * 640 = 691840 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(out.height));
    uLongf size = raw.size();
    // The size goes in as the buffer's capacity and comes back as the bytes written. Too much data
    // makes uncompress fail, and too little is caught by the comparison with the expected size.
    if (out.width <= 0 || uncompress(raw.data(), &size, idat.data(), idat.size()) != Z_OK || size != raw.size()) {
        why = "the picture data does not inflate";
        return false;
    }
    out.rgb.assign(stride * static_cast<std::size_t>(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t filter = raw[static_cast<std::size_t>(y) * (stride + 1)];
        const std::uint8_t* src = &raw[static_cast<std::size_t>(y) * (stride + 1) + 1];
        std::uint8_t* row = &out.rgb[static_cast<std::size_t>(y) * stride];
        // The top row has nothing above it, and the filters count missing neighbours as 0.
        const std::uint8_t* up = y > 0 ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // The neighbours are the same colour channel to the left, above and above left. They
            // come from the output rows, not from src, because PNG filters predict from restored
            // bytes; that is why rows and bytes must be handled in order.
            const int a = i >= 3 ? row[i - 3] : 0, b = up ? up[i] : 0, c = (up && i >= 3) ? up[i - 3] : 0;
            int pred = 0;
            switch (filter) {
                case 0: pred = 0; break;
                case 1: pred = a; break;
                case 2: pred = b; break;
                case 3: pred = (a + b) / 2; break;
                case 4: {
                    // The Paeth filter picks the neighbour nearest to a + b - c, with ties going
                    // to a, then b. With a = 100, b = 50, c = 60 the estimate is 90, the distances
                    // are 10, 40 and 30, and a is used.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: why = "unknown row filter"; return false;
            }
            // The sum wraps modulo 256 as the format requires: 200 + 100 is stored as 44.
            row[i] = static_cast<std::uint8_t>(src[i] + pred);
        }
    }
    return true;
}

// The share of the picture taken by its most common colour (1.0: one flat colour).
double DominantShare(const Picture& p) {
    // Counts pixels under a packed 24-bit key, so two pixels share an entry just when all three
    // channels match exactly. Slightly different shades count as separate colours.
    std::map<std::uint32_t, std::size_t> counts;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        ++counts[(std::uint32_t{p.rgb[i]} << 16) | (std::uint32_t{p.rgb[i + 1]} << 8) | p.rgb[i + 2]];
    }
    std::size_t best = 0;
    for (const auto& [colour, n] : counts) best = std::max(best, n);
    // A picture without pixels gives 0 / 0, which is NaN. Both less-than and greater-than checks
    // fail on NaN, so an unloaded picture cannot pass as a varied one.
    return static_cast<double>(best) / static_cast<double>(p.rgb.size() / 3);
}

// The share of strongly coloured pixels in a box of the canvas (720 x 1280, origin at the centre,
// y up): a model in its palette has them, a grey or pale stand-in silhouette does not.
double ColouredShare(const Picture& p, float x0, float y0, float x1, float y1) {
    std::size_t n = 0, coloured = 0;
    // The box is sampled every 2 canvas units, which is one pixel in a picture 360 wide. The upper
    // bounds are exclusive, and an empty box yields 0.
    for (float cy = y0; cy < y1; cy += 2.0f) {
        for (float cx = x0; cx < x1; cx += 2.0f) {
            // Moves the origin from the centre to the top left and scales to the picture. In a 360
            // x 640 picture, canvas (0, 320) becomes pixel (180, 160); clamping keeps points on or
            // beyond the edge inside the buffer.
            const int x = std::clamp(static_cast<int>((cx + 360.0f) / 720.0f * static_cast<float>(p.width)), 0, p.width - 1);
            const int y = std::clamp(static_cast<int>((640.0f - cy) / 1280.0f * static_cast<float>(p.height)), 0, p.height - 1);
            const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3];
            ++n;
            // The gap between the strongest and weakest channel measures colourfulness: any grey
            // gives 0, while (200, 60, 50) gives 150 and counts.
            if (std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 70) ++coloured;
        }
    }
    return n == 0 ? 0.0 : static_cast<double>(coloured) / static_cast<double>(n);
}

// The share of pixels that differ clearly between two pictures of the same size.
double ChangedShare(const Picture& a, const Picture& b) {
    std::size_t changed = 0;
    // The loop is bounded by the first picture alone, so the second must hold at least as many
    // pixels.
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        // Adds the differences of the three channels. A shift of 8 in each gives 24 and is
        // ignored, while 9 in each gives 27 and counts, so faint shading changes do not register.
        const int d = std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]);
        if (d > 24) ++changed;
    }
    return static_cast<double>(changed) / static_cast<double>(a.rgb.size() / 3);
}

// Exceptions are switched off, so a missing or malformed file comes back as a discarded value.
// Tests check is_discarded before they look inside.
nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// Gives each test its own folder and runs the real program as a child process. A test writes the
// script and any saved data there, starts the client, and then inspects the exit code, captured
// output, pictures and snapshots it left behind.
class Client : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests running at the same time apart. Anything
        // left under the same name is removed first, so old files cannot satisfy a check.
        dir = fs::temp_directory_path() / ("herdhop_client_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // After a failure the folder stays, so its pictures, snapshots and output can be examined.
        if (!HasFailure()) fs::remove_all(dir);
    }
    // Runs the client with the shared options and returns its exit code. The script file is
    // rewritten on each call, so a test can call this repeatedly, and the output file is replaced
    // as well.
    int Run(const std::string& script, const std::string& args) {
        {
            // The temporary stream closes at the end of the statement, so the script is complete
            // on disk before the client starts.
            std::ofstream(dir / "script.txt") << script;
        }
        // The fixed paths are quoted for the shell, but args is inserted as it stands, so callers
        // must quote anything in it that needs quoting. Both output streams go to out.txt, where
        // Output finds them.
        const std::string cmd = std::string("'") + HERDHOP_BINARY_DIR + "/apps/herdhop' --data-dir '" + dir.string() +
                                "/data' --fixed-step --uncapped --mute --window-height 640 --seed 7 --script '" +
                                (dir / "script.txt").string() + "' " + args + " > '" + (dir / "out.txt").string() +
                                "' 2>&1";
        const int rc = std::system(cmd.c_str());
        // The status from std::system has to be unpacked to get the exit code. A child that did
        // not exit normally gives -1, which matches neither the 0 nor the 2 that tests expect.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string Output() const {
        std::ifstream in(dir / "out.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The option that has the window write its picture at `frame` to `name` in the test's folder.
    std::string Shot(int frame, const char* name) const {
        // The leading space lets calls be chained straight onto other arguments.
        return " --shot " + std::to_string(frame) + ":" + (dir / name).string();
    }
    Picture Load(const std::string& name) {
        Picture p;
        std::string why;
        // A failed read is recorded without stopping the test, and the picture returned may be
        // empty or partly filled. Callers therefore need to assert its size before comparing
        // pixels.
        EXPECT_TRUE(ReadPng(dir / name, p, why)) << name << ": " << why;
        return p;
    }
    fs::path dir;
};

TEST_F(Client, TheTitleShowsThenLoadingReachesTheLobby) {
    // The title is captured at frame 60 and the lobby snapshot at 280, 20 frames before the run's
    // limit. The script is empty, so loading has to get there without input.
    const std::string args = "--frames 300 --shot 60:" + (dir / "title.png").string() + " --dump-at 60:" +
                             (dir / "title.json").string() + " --dump-at 280:" + (dir / "lobby.json").string() +
                             " --screenshot " + (dir / "lobby.png").string();
    ASSERT_EQ(Run("", args), 0) << Output();
    const Picture title = Load("title.png"), lobby = Load("lobby.png");
    ASSERT_EQ(title.height, 640) << Output();
    // The width follows from the height: 640 * 9 / 16 = 360.
    EXPECT_EQ(title.width, 360);  // 9:16
    ASSERT_EQ(lobby.width, title.width);
    ASSERT_EQ(lobby.height, title.height);
    EXPECT_LT(DominantShare(title), 0.97) << "the title is one flat colour";
    EXPECT_GT(ChangedShare(title, lobby), 0.02);
    const nlohmann::json t = ReadJson(dir / "title.json"), l = ReadJson(dir / "lobby.json");
    ASSERT_FALSE(t.is_discarded());
    ASSERT_FALSE(l.is_discarded());
    // The braces build a JSON array of strings, so the order of the scenes counts as well as their
    // names.
    EXPECT_EQ(t["scenes"], (nlohmann::json{"scTitle", "scMessage"}));
    EXPECT_EQ(l["scenes"], (nlohmann::json{"scMessage", "scPlay", "scLobby"}));
    bool window = false;
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    for (const auto& line : l["log"]) window = window || line.get<std::string>().rfind("Desktop window: ", 0) == 0;
    EXPECT_TRUE(window) << "no GL context line in the log";
}

TEST_F(Client, LobbyAndARunInPictures) {
    // The tutorials have been seen on this device, so a tap on the start area starts the run.
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "prefs.json")
        << R"({"onTutoPrefs_Drag": 1, "onTutoPrefs_Lion": 1, "onTutoPrefs_Eagle": 1, "onTutoPrefs_WindEffect": 1})";
    // With no further input the run lasts about a second: take the run's pictures and snapshots
    // while the rider is still going.
    // A new account closes the lobby's title, chooses its nickname and collects its first login bonus.
    const std::string script = "240 tap 0 0\n250 text Nick_Input Runner\n260 click LBonus_Btn\n300 tap 0 -200\n";
    // The start tap comes at frame 300, so the two run captures fall 12 and 45 frames into it. The
    // lobby picture at 280 lies between the bonus click and that tap.
    const std::string args = "--frames 346 --shot 280:" + (dir / "lobby.png").string() + " --shot 312:" +
                             (dir / "run1.png").string() + " --dump-at 312:" + (dir / "run1.json").string() +
                             " --dump-at 345:" + (dir / "run2.json").string() + " --screenshot " +
                             (dir / "run2.png").string();
    ASSERT_EQ(Run(script, args), 0) << Output();
    const Picture lobby = Load("lobby.png"), run1 = Load("run1.png"), run2 = Load("run2.png");
    ASSERT_EQ(lobby.height, 640) << Output();
    // Equal sizes are asserted first because ChangedShare pairs pixels by index.
    for (const Picture* p : {&run1, &run2}) {
        ASSERT_EQ(p->width, lobby.width);
        ASSERT_EQ(p->height, lobby.height);
    }
    EXPECT_LT(DominantShare(lobby), 0.97) << "the lobby is one flat colour";
    EXPECT_LT(DominantShare(run1), 0.97) << "the run is one flat colour";
    EXPECT_GT(ChangedShare(lobby, run1), 0.01);
    EXPECT_GT(ChangedShare(run1, run2), 0.005);  // the world moves on

    const nlohmann::json a = ReadJson(dir / "run1.json"), b = ReadJson(dir / "run2.json");
    ASSERT_FALSE(a.is_discarded());
    ASSERT_FALSE(b.is_discarded());
    // The labels are compared as text, so any change counts. The first must also be non-empty, or
    // a label that began blank would pass as a moving one.
    const std::string d1 = a["hud"]["distanceLbl"], d2 = b["hud"]["distanceLbl"];
    EXPECT_FALSE(d1.empty());
    EXPECT_NE(d1, d2) << "the distance label did not change during the run";
}

// The result panel's share button: the frame is written as a PNG named by the local time into the
// pictures folder and handed to the file opener (here a program that only notes its argument).
TEST_F(Client, TheResultPanelsShareButtonSavesThePictureAndOpensIt) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "prefs.json")
        << R"({"onTutoPrefs_Drag": 1, "onTutoPrefs_Lion": 1, "onTutoPrefs_Eagle": 1, "onTutoPrefs_WindEffect": 1})";
    const fs::path opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > '" << (dir / "opened.txt").string() << "'\n";
    // The script is started as a program, so it needs the execute permission that a newly written
    // file lacks.
    fs::permissions(opener, fs::perms::owner_all);
    // A run that ends at once, the continue refused, then the result panel's share button.
    const std::string script =
        "240 tap 0 0\n250 text Nick_Input Runner\n260 click LBonus_Btn\n300 tap 0 -200\n620 click ContinuePanel_CancelBtn\n"
        "800 click ResultPanel_ShareBtn\n";
    // Assignments in front of a shell command apply to that command alone, so the pictures folder
    // and the opener are redirected without changing the test's own environment.
    const std::string env = "XDG_PICTURES_DIR='" + (dir / "pictures").string() + "' HERDHOP_SHARE_OPENER='" +
                            opener.string() + "' ";
    // Run puts the binary first and has no place for the environment prefix, so the command is
    // built here. It writes to the same out.txt, which keeps Output usable in the failure
    // messages.
    const std::string cmd = env + "'" + HERDHOP_BINARY_DIR + "/apps/herdhop' --data-dir '" + dir.string() +
                            "/data' --fixed-step --uncapped --mute --window-height 640 --seed 7 --script '" +
                            (dir / "script.txt").string() + "' --frames 840 --screenshot '" +
                            (dir / "result.png").string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
    std::ofstream(dir / "script.txt") << script;
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Output();
    std::vector<fs::path> saved;
    for (const auto& entry : fs::directory_iterator(dir / "pictures" / "Herd Hopper")) saved.push_back(entry.path());
    // Exactly one file is expected, so a share that saved nothing or saved twice fails here.
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = saved[0].filename().string();
    // yyyy-MM-dd-HHmmss.png
    ASSERT_EQ(name.size(), 21u) << name;
    // The date takes positions 0 to 9, a dash follows at 10, the six time digits fill 11 to 16 and
    // the extension starts at 17: 21 characters in all.
    EXPECT_EQ(name.substr(4, 1) + name.substr(7, 1) + name.substr(10, 1), "---") << name;
    EXPECT_EQ(name.substr(17), ".png");
    Picture shared;
    std::string why;
    ASSERT_TRUE(ReadPng(saved[0], shared, why)) << why;
    EXPECT_EQ(shared.height, 640);
    EXPECT_LT(DominantShare(shared), 0.9) << "the shared picture is blank";
    const Picture result = Load("result.png");
    ASSERT_EQ(result.width, shared.width);
    // Here the share has an upper limit: the saved frame and the later screenshot should mostly
    // agree, with room for movement between them.
    EXPECT_LT(ChangedShare(shared, result), 0.25) << "the shared picture is the result panel on screen (the world behind it moves on)";
    // The opener may finish after the client has exited, so the file is polled for up to 50 * 100
    // ms = 5 seconds. If it never appears, the line stays empty and the comparison fails.
    for (int i = 0; i < 50 && !fs::exists(dir / "opened.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream opened(dir / "opened.txt");
    std::string line;
    // Reading a line drops the newline that echo adds, leaving the bare path for the comparison.
    std::getline(opened, line);
    EXPECT_EQ(line, saved[0].string()) << "handed to the file opener";
}

TEST_F(Client, LobbyMenusInPictures) {
    // The title over the lobby, the nickname panel of a new account and its first login bonus, then
    // the menus a player opens from the lobby, and the reveal of a box bought with the gold.
    const std::string script =
        "230 tap 0 0\n"
        "250 text Nick_Input Hopper\n"
        "265 click LBonus_Btn\n"
        "290 click Char\n"
        "340 click CP_Effect_Btn\n"
        "390 click Lobby\n"
        "400 click Quest\n"
        "450 click Lobby\n"
        "460 click Box\n"
        "470 click Box_Buy_Btn\n";
    // Each capture sits between two script events. For instance, frame 240 follows the tap at 230
    // and precedes the nickname at 250, and frame 330 falls between the clicks at 290 and 340.
    // Moving an event means moving the captures around it.
    const std::string args = "--frames 560" + Shot(220, "title.png") + Shot(240, "nick.png") + Shot(258, "bonus.png") +
                             Shot(280, "lobby.png") + Shot(330, "char.png") +
                             Shot(380, "effect.png") + Shot(440, "quest.png") + Shot(550, "reveal.png") +
                             " --dump-at 330:" + (dir / "char.json").string() + " --dump-at 550:" +
                             (dir / "reveal.json").string();
    ASSERT_EQ(Run(script, args), 0) << Output();
    const Picture lobby = Load("lobby.png");
    ASSERT_EQ(lobby.height, 640) << Output();
    // Every other picture is compared with the lobby, so a click that left the lobby unchanged
    // shows up as too small a difference.
    for (const char* name : {"title.png", "nick.png", "bonus.png", "char.png", "effect.png", "quest.png", "reveal.png"}) {
        const Picture p = Load(name);
        ASSERT_EQ(p.width, lobby.width) << name;
        ASSERT_EQ(p.height, lobby.height) << name;
        EXPECT_LT(DominantShare(p), 0.97) << name << " is one flat colour";
        EXPECT_GT(ChangedShare(lobby, p), 0.05) << name << " looks like the main lobby";
    }
    EXPECT_GT(ChangedShare(Load("char.png"), Load("effect.png")), 0.02) << "the effect page looks like the character page";
    // The centred character of the list is its model in its own colours (the first character's
    // red shirt), not a stand-in shape.
    EXPECT_GT(ColouredShare(Load("char.png"), -140.0f, -20.0f, 140.0f, 320.0f), 0.02);
    EXPECT_GT(ChangedShare(Load("nick.png"), Load("bonus.png")), 0.02) << "the bonus panel looks like the nickname panel";
    EXPECT_GT(ChangedShare(Load("title.png"), Load("nick.png")), 0.02) << "the title looks like the nickname panel";
    // The first snapshot is taken at frame 330, before the box is bought at 470, and the second at
    // 550, after it. The drop in gold between them is therefore the price.
    const nlohmann::json c = ReadJson(dir / "char.json"), r = ReadJson(dir / "reveal.json");
    ASSERT_FALSE(c.is_discarded());
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(c["lobby"]["menu"], "Menu_Character");
    EXPECT_EQ(c["lobby"]["nickPanel"], false);
    EXPECT_EQ(r["lobby"]["menu"], "Menu_Box");
    EXPECT_EQ(r["lobby"]["box"]["block"], true);
    EXPECT_EQ(r["lobby"]["box"]["content"].size(), 1u);
    // The box took 300 of the gold (the starting gold and the day's bonus).
    EXPECT_EQ(r["user"]["User_Gold"], c["user"]["User_Gold"].get<int>() - 300);
}

TEST_F(Client, RankingOptionsAndLanguageInPictures) {
    const std::string script =
        "230 tap 0 0\n"
        "250 text Nick_Input Hopper\n"
        "255 click LBonus_Btn\n"
        "270 click Rank\n"
        "330 click Lobby\n"
        "340 click Option\n"
        "400 click Btn_Language\n"
        "460 click Lan_Korean\n";
    // The captures are timed before the click that leaves each page, such as the options at 390
    // ahead of the language click at 400. The last one comes 30 frames after Korean is chosen.
    const std::string args = "--frames 500" + Shot(260, "lobby.png") + Shot(320, "ranking.png") +
                             Shot(390, "options.png") + Shot(450, "language.png") + Shot(490, "options_ko.png");
    ASSERT_EQ(Run(script, args), 0) << Output();
    const std::vector<std::string> names = {"lobby.png", "ranking.png", "options.png", "language.png", "options_ko.png"};
    std::vector<Picture> pictures;
    for (const std::string& n : names) pictures.push_back(Load(n));
    ASSERT_EQ(pictures[0].height, 640) << Output();
    // Compares each picture with all earlier ones, 10 pairs for the five. The limit of 0.003 is
    // about 691 of the 230400 pixels at 360 x 640, low enough for pages that differ mainly in
    // their text.
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_LT(DominantShare(pictures[i]), 0.97) << names[i] << " is one flat colour";
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_GT(ChangedShare(pictures[i], pictures[j]), 0.003) << names[i] << " looks like " << names[j];
        }
    }
}

TEST_F(Client, TheThemeMapsInPictures) {
    // The maps menu, a tap that zooms the rider's theme's map in, a drag that turns it.
    const std::string script =
        "230 tap 0 0\n"
        "250 text Nick_Input Hopper\n"
        "255 click LBonus_Btn\n"
        "280 click Map\n"
        "340 tap 0 0\n"
        "460 press 0 0\n"
        "462 drag 40 0\n"
        "464 drag 40 0\n"
        "466 drag 40 0\n"
        "468 release\n";
    // The maps are captured before the tap at 340, the zoomed map before the press at 460, and the
    // turned one 42 frames after the release at 468.
    const std::string args = "--frames 520" + Shot(275, "lobby.png") + Shot(330, "maps.png") + Shot(450, "zoomed.png") +
                             Shot(510, "turned.png") + " --dump-at 330:" + (dir / "maps.json").string() +
                             " --dump-at 450:" + (dir / "zoomed.json").string();
    ASSERT_EQ(Run(script, args), 0) << Output();
    const std::vector<std::string> names = {"lobby.png", "maps.png", "zoomed.png", "turned.png"};
    std::vector<Picture> pictures;
    for (const std::string& n : names) pictures.push_back(Load(n));
    ASSERT_EQ(pictures[0].height, 640) << Output();
    for (std::size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_LT(DominantShare(pictures[i]), 0.97) << names[i] << " is one flat colour";
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_GT(ChangedShare(pictures[i], pictures[j]), 0.02) << names[i] << " looks like " << names[j];
        }
    }
    const nlohmann::json m = ReadJson(dir / "maps.json"), z = ReadJson(dir / "zoomed.json");
    ASSERT_FALSE(m.is_discarded());
    ASSERT_FALSE(z.is_discarded());
    EXPECT_EQ(m["lobby"]["menu"], "Menu_Map");
    EXPECT_EQ(m["lobby"]["map"]["view"], true);
    // The two snapshots lie on either side of the tap, so this flag must go from false to true;
    // the menu being open is not enough.
    EXPECT_EQ(m["lobby"]["map"]["showing"], false);
    EXPECT_EQ(z["lobby"]["map"]["showing"], true);
}

TEST_F(Client, BadShotArgumentsAreRefused) {
    // Exit code 2 marks a refused command line, distinct from both success and the -1 Run returns
    // for a child that did not exit normally. The output check ties the refusal to the expected
    // argument.
    EXPECT_EQ(Run("", "--frames 5 --shot nope"), 2);
    EXPECT_NE(Output().find("--shot: 'nope' is not FRAME:FILE"), std::string::npos) << Output();
    EXPECT_EQ(Run("", "--screenshot x.png"), 2);
    EXPECT_NE(Output().find("--screenshot needs --frames"), std::string::npos) << Output();
    // A picture is requested together with headless mode, which must be refused too. Just the exit
    // code is checked here.
    EXPECT_EQ(Run("", "--headless --frames 5 --shot 1:x.png"), 2);
}

// A person's run, recorded as it is played (a scripted session here), watched in the window: the
// recorded frames play to the same run as headless, with the playback's line over the picture.
TEST_F(Client, ARecordedRunWatchedInTheWindowEndsAsItDidLive) {
    fs::create_directories(dir / "live");
    std::ofstream(dir / "live" / "prefs.json")
        << R"({"onTutoPrefs_Drag": 1, "onTutoPrefs_Lion": 1, "onTutoPrefs_Eagle": 1, "onTutoPrefs_WindEffect": 1})";
    std::ofstream(dir / "live.txt") << "240 tap 0 0\n250 text Nick_Input Watcher\n260 click LBonus_Btn\n300 tap 0 -200\n"
                                       "320 drag 30 0\n350 drag -40 0\n1700 back\n1900 quit\n";
    const std::string bin = std::string("'") + HERDHOP_BINARY_DIR + "/apps/herdhop' ";
    const auto run = [&](const std::string& args, const std::string& out) {
        // Standard output gets a file of its own for each run because two of them are compared
        // whole. Error output is appended to one shared file, so diagnostics cannot disturb the
        // comparison but remain available for failure messages.
        const int rc = std::system((bin + args + " > '" + (dir / out).string() + "' 2>> '" + (dir / "err.txt").string() + "'").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    const std::string file = (dir / "live" / "replays" / "last-1.hhr").string();
    // This live session records the run. Seed, script and data folder are given here alone; both
    // playbacks below receive just the recorded file, so the run has to be reproduced from it.
    ASSERT_EQ(run("--headless --seed 7 --data-dir '" + (dir / "live").string() + "' --script '" + (dir / "live.txt").string() + "'",
                  "live.out"), 0);
    ASSERT_TRUE(fs::exists(file)) << "the run was not recorded";
    ASSERT_EQ(run("--headless --replay '" + file + "'", "headless.out"), 0);
    ASSERT_EQ(run("--replay '" + file + "' --uncapped --window-height 640 --shot 400:'" + (dir / "watch.png").string() + "'",
                  "window.out"),
              0);
    const auto text = [&](const char* name) {
        std::ifstream in(dir / name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    const std::string line = text("headless.out");
    // Makes sure there is a real result first, since two empty outputs would also compare equal.
    EXPECT_NE(line.find("\"distance\""), std::string::npos) << line;
    // The outputs must match character for character, so drawing in the window may not alter the
    // played run or add anything to standard output.
    EXPECT_EQ(text("window.out"), line) << text("err.txt");
    const Picture watched = Load("watch.png");
    EXPECT_LT(DominantShare(watched), 0.97) << "the playback shows one flat colour";
    // The playback's line: a dark band over the top of the picture.
    EXPECT_LT(ColouredShare(watched, -340.0f, 610.0f, 340.0f, 630.0f), 0.2);
}

// A run played in the window: the embedded server plays its replay again before it takes the
// result, and the ranking shows the entry with the verified mark.
TEST_F(Client, AWindowRunIsVerifiedAndItsRankingEntryMarked) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "prefs.json")
        << R"({"onTutoPrefs_Drag": 1, "onTutoPrefs_Lion": 1, "onTutoPrefs_Eagle": 1, "onTutoPrefs_WindEffect": 1})";
    std::ofstream(dir / "script.txt") << "240 tap 0 0\n250 text Nick_Input Marked\n260 click LBonus_Btn\n300 tap 0 -200\n"
                                         "320 drag 30 0\n1700 back\n1800 click Rank\n";
    // The window is 800 high here, so one pixel covers 1280 / 800 = 1.6 canvas units. Output
    // checks further down read what this run logs with -v.
    const std::string cmd = std::string("'") + HERDHOP_BINARY_DIR + "/apps/herdhop' --data-dir '" + (dir / "data").string() +
                            "' --fixed-step --uncapped --mute --window-height 800 --seed 7 -v --script '" + (dir / "script.txt").string() +
                            "' --frames 1880 --screenshot '" + (dir / "rank.png").string() + "' > '" +
                            (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Output();
    const std::string out = Output();
    // Not finding the text is the passing case: the log must hold no rejection of the client's
    // data.
    EXPECT_EQ(out.find("rejects the client's data"), std::string::npos) << out;
    // The reply is matched as raw text, so the order of its keys and the lack of spaces matter
    // along with the values.
    EXPECT_NE(out.find("Get_Ranking : Data : {\"MyRanking\":{\"Auth_Type\":0,\"Char_Id\":0,\"Rank\":1"), std::string::npos);
    EXPECT_NE(out.find("\"User_Nick\":\"Marked\",\"Verified\":1"), std::string::npos) << "the run was not verified";
    const Picture rank = Load("rank.png");
    ASSERT_EQ(rank.height, 800) << out;
    // The green mark at the right end of the first row.
    EXPECT_GT(ColouredShare(rank, 262.0f, 296.0f, 290.0f, 322.0f), 0.3);
    // The same box moved 96 units down must stay mostly uncoloured, which shows that the colour
    // above comes from the mark and not from the row's background.
    EXPECT_LT(ColouredShare(rank, 262.0f, 200.0f, 290.0f, 226.0f), 0.3) << "the second row (no entry) has no mark";
}

TEST_F(Client, AScriptEventThatCannotBeDeliveredEndsTheRun) {
    EXPECT_EQ(Run("10 click No_Such_Button\n", "--frames 30"), 2);
    // The message must name the script file, the line and the kind of event, so that the failing
    // step can be found.
    EXPECT_NE(Output().find("script.txt:1: click"), std::string::npos) << Output();
}

}  // namespace

// The gallery: every screen it names and every contact sheet is written, shows something, and
// no two pictures are the same.
TEST_F(Client, TheGalleryWritesEveryScreenAndContactSheet) {
    // The gallery gets a subfolder of its own, so out.txt and the test's other files stay out of
    // the listing below.
    const fs::path out = dir / "gallery";
    const std::string cmd = std::string("'") + HERDHOP_BINARY_DIR + "/apps/herdhop' --uncapped --window-height 640 --gallery '" +
                            out.string() + "' > '" + (dir / "out.txt").string() + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Output();
    const char* screens[] = {"title",         "tutorial_drag", "lobby_savanna", "run_savanna",
                             "continue",      "result",       "lobby_jungle",  "run_jungle",    "lobby_glacier",
                             "run_glacier",   "lobby_volcano", "run_volcano",  "models_01",     "skin_01",
                             "fever",         "pause",         "menu_character", "menu_effect",  "menu_quest",
                             "menu_box",      "box_reveal",    "menu_ranking",  "menu_options",  "menu_language"};
    std::vector<std::pair<std::string, Picture>> pictures;
    // Folder entries come in no fixed order, so pictures are kept with their file stem and looked
    // up by name. Taking any PNG also brings the contact sheets into the checks.
    for (const auto& e : fs::directory_iterator(out)) {
        if (e.path().extension() != ".png") continue;
        Picture p;
        std::string why;
        ASSERT_TRUE(ReadPng(e.path(), p, why)) << e.path() << ": " << why;
        EXPECT_LT(DominantShare(p), 0.95) << e.path().filename() << " is nearly one flat colour";
        pictures.emplace_back(e.path().stem().string(), std::move(p));
    }
    // Each listed screen must be present, but further pictures are allowed, so the list need not
    // name the contact sheets.
    for (const char* name : screens) {
        EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first == name; }))
            << "no " << name << ".png in the gallery";
    }
    // The inner index starts above the outer one, so each pair is compared once and no picture
    // meets itself. The 24 named screens alone make 24 * 23 / 2 = 276 pairs.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            const Picture& a = pictures[i].second;
            const Picture& b = pictures[j].second;
            // Pictures of different sizes cannot be compared pixel by pixel, and the differing
            // size already tells them apart.
            if (a.width != b.width || a.height != b.height) continue;
            EXPECT_GT(ChangedShare(a, b), 0.01) << pictures[i].first << " and " << pictures[j].first << " look the same";
        }
    }
    EXPECT_FALSE(fs::exists(out / ".session-savanna")) << "the sessions' data folders are left behind";
}
