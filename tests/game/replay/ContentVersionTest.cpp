// The content version: a checksum over the package's paths and bytes, kept per folder while its
// files stay as they were. Every change of the files must give the version of the new bytes, never
// the kept one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "game/replay/Replay.h"

namespace game {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The checksum as the replay format defines it, worked out directly.
std::uint32_t Expected(const std::vector<std::pair<std::string, std::string>>& sortedFiles) {
    std::uint32_t h = 2166136261u;
    const auto mix = [&h](const std::string& s) {
        for (unsigned char c : s) {
            h ^= c;
            h *= 16777619u;
        }
    };
    for (const auto& [name, bytes] : sortedFiles) {
        mix(name);
        mix(std::string(1, '\0'));
        mix(bytes);
    }
    return h;
}

class ContentVersion : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("herdhop-content-version-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        a_ = root_ / "a";
        Write(a_ / "Data/ChaList", "id\tname\n0\tbasic\n");
        Write(a_ / "World/Theme_1.xml", "<Theme number=\"1\"/>");
        Write(a_ / "XML/Tables", "");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string A() const { return a_.string(); }

    fs::path root_, a_;
};

TEST_F(ContentVersion, IsTheChecksumOfPathsAndBytesWhereverThePackageLies) {
    const std::uint32_t expected = Expected({{"Data/ChaList", "id\tname\n0\tbasic\n"},
                                             {"World/Theme_1.xml", "<Theme number=\"1\"/>"},
                                             {"XML/Tables", ""}});
    EXPECT_EQ(ContentVersionOf(A()), expected);
    EXPECT_EQ(ContentVersionOf(A()), expected);  // the kept one
    const fs::path b = root_ / "b";
    fs::copy(a_, b, fs::copy_options::recursive);
    EXPECT_EQ(ContentVersionOf(b.string()), expected);
    // Other spellings of the folder.
    EXPECT_EQ(ContentVersionOf(A() + "/"), expected);
    EXPECT_EQ(ContentVersionOf((root_ / "b" / ".." / "a" / ".").string()), expected);
    // No folder: no files.
    EXPECT_EQ(ContentVersionOf((root_ / "missing").string()), 2166136261u);
}

TEST_F(ContentVersion, FollowsEveryChangeOfTheFiles) {
    const std::uint32_t before = ContentVersionOf(A());
    const fs::path theme = a_ / "World/Theme_1.xml";
    const auto stamp = fs::last_write_time(theme);

    // Bytes edited in place, same size.
    Write(theme, "<Theme number=\"2\"/>");
    fs::last_write_time(theme, stamp + std::chrono::seconds(1));
    const std::uint32_t edited = ContentVersionOf(A());
    EXPECT_NE(edited, before);
    Write(theme, "<Theme number=\"1\"/>");
    fs::last_write_time(theme, stamp + std::chrono::seconds(2));
    EXPECT_EQ(ContentVersionOf(A()), before);

    // Replaced by another file of the same size and time: only its file number tells.
    const fs::path fresh = root_ / "fresh.xml";
    Write(fresh, "<Theme number=\"3\"/>");
    fs::last_write_time(fresh, stamp + std::chrono::seconds(2));
    fs::rename(fresh, theme);
    EXPECT_NE(ContentVersionOf(A()), before);
    EXPECT_NE(ContentVersionOf(A()), edited);

    // A file added, then removed again; a longer file.
    Write(theme, "<Theme number=\"1\"/>");
    const std::uint32_t restored = ContentVersionOf(A());
    EXPECT_EQ(restored, before);
    Write(a_ / "World/Theme_2.xml", "<Theme number=\"2\"/>");
    EXPECT_NE(ContentVersionOf(A()), before);
    fs::remove(a_ / "World/Theme_2.xml");
    EXPECT_EQ(ContentVersionOf(A()), before);
    Write(a_ / "XML/Tables", "x");
    EXPECT_NE(ContentVersionOf(A()), before);
}

TEST_F(ContentVersion, ThreadsAskingAtOnceAllGetIt) {
    const std::uint32_t expected = ContentVersionOf(A());
    Write(a_ / "Data/NPCList", "0\n");  // not yet worked out when the threads start
    const std::uint32_t changed = Expected({{"Data/ChaList", "id\tname\n0\tbasic\n"},
                                            {"Data/NPCList", "0\n"},
                                            {"World/Theme_1.xml", "<Theme number=\"1\"/>"},
                                            {"XML/Tables", ""}});
    ASSERT_NE(changed, expected);
    std::vector<std::uint32_t> got(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = ContentVersionOf(A()); });
    for (auto& t : threads) t.join();
    for (std::uint32_t v : got) EXPECT_EQ(v, changed);
}

}  // namespace
}  // namespace game
