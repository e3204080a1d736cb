/*
 * Checks how Resources turns a relative path into content: the path is normalized or refused, a
 * memory entry is preferred, and otherwise the file under the package root is read. The fixture
 * builds a small package in its own folder with one file just outside it. The shared log tells two
 * kinds of failure apart, since a missing entry stays silent while a refused path logs an error.
 * One test also rewrites, replaces and removes files under two instances to check that kept copies
 * follow the disk.
 */
#include "engine/platform/Resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "engine/core/Log.h"
#include "tests/support/TestDir.h"

namespace engine {
namespace {

using herdhop_test::TestDir;

// Binary mode keeps the bytes exact. The stream closes on return, so a caller can read the file or
// set its time straight away.
void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Members are built in the order they are declared: `root` needs `dir`, and `res` needs `log` and
// `root`. Reordering them would hand over objects that are not built yet.
class ResourcesTest : public ::testing::Test {
protected:
    ResourcesTest() : root(dir / "package"), res(log, root) {
        WriteFile(root / "XML" / "Tables", "<tables/>");
        // The literal is split because "\x00abc" would read a, b and c as more hex digits. The
        // length 9 keeps the NUL bytes: 4 + 3 + 2.
        WriteFile(root / "Data" / "ChaList", std::string("\x03\x00\x00\x00" "abc\x00\xff", 9));
        WriteFile(root / "l10n" / "terms.tsv", "\xEF\xBB\xBFKey\tEnglish\n");
        WriteFile(dir / "secret.txt", "outside the package");  // what an escaping path would reach
    }
    TestDir dir;
    std::filesystem::path root;
    Log log;
    Resources res;
};

TEST_F(ResourcesTest, LoadsTextAndBytesByRelativePath) {
    EXPECT_EQ(res.LoadText("XML/Tables"), "<tables/>");
    const auto bytes = res.LoadBytes("Data/ChaList");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0xff}));
    EXPECT_TRUE(res.Exists("Data/ChaList"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ResourcesTest, TextDropsAByteOrderMarkButBytesKeepIt) {
    EXPECT_EQ(res.LoadText("l10n/terms.tsv"), "Key\tEnglish\n");
    // 3 bytes of mark plus 12 of text.
    EXPECT_EQ(res.LoadBytes("l10n/terms.tsv")->size(), 15u);
}

TEST_F(ResourcesTest, MissingEntriesAndFoldersAreAbsentWithoutLogLines) {
    EXPECT_FALSE(res.LoadText("XML/Nope").has_value());
    EXPECT_FALSE(res.LoadBytes("Data").has_value());  // a folder, not a resource
    EXPECT_FALSE(res.Exists("Data"));
    EXPECT_FALSE(res.Exists("Data/Nope"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ResourcesTest, EquivalentSpellingsOfAPathFindTheSameEntry) {
    EXPECT_EQ(res.LoadText("./XML//Tables"), "<tables/>");
    EXPECT_EQ(Resources::Normalize("./XML//Tables/"), "XML/Tables");
}

TEST_F(ResourcesTest, PathsThatLeaveThePackageAreRefusedAndLogged) {
    // Not all of these leave the package: a backslash is refused even in "XML\Tables", and "./"
    // names no entry at all.
    const char* refused[] = {"../secret.txt", "XML/../../secret.txt", "..", "XML/..", "",
                             "/etc/passwd", "..\\secret.txt", "XML\\Tables", "C:/secret.txt",
                             "./"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        log.Clear();
        EXPECT_FALSE(res.LoadText(path).has_value());
        EXPECT_FALSE(res.LoadBytes(path).has_value());
        EXPECT_FALSE(res.Exists(path));
        EXPECT_FALSE(Resources::Normalize(path).has_value());
        // One line each from LoadText, LoadBytes and Exists. Normalize is static and adds none.
        // ASSERT guards the [0] lookups below.
        ASSERT_EQ(log.Lines().size(), 3u);
        EXPECT_NE(log.Lines()[0].find("refused"), std::string::npos);
        EXPECT_EQ(log.Levels()[0], LogLevel::Error);
    }
    // A path with a NUL byte in the middle (cut at the NUL it would read as "XML/Tables").
    log.Clear();
    // 10 characters, the NUL and 16 more make 27. Without the length, the view would end at the
    // NUL and the test would ask for a valid path.
    EXPECT_FALSE(res.LoadText(std::string_view("XML/Tables\0../../secret.txt", 27)).has_value());
    EXPECT_TRUE(log.Contains("refused"));
}

TEST_F(ResourcesTest, MemoryEntriesComeFirstAndCanBeRemoved) {
    ASSERT_TRUE(res.AddMemory("XML/Tables", std::string_view("<fixture/>")));
    EXPECT_EQ(res.LoadText("XML/Tables"), "<fixture/>");
    ASSERT_TRUE(res.AddMemory("Data/Only/InMemory", std::vector<std::uint8_t>{1, 2}));
    EXPECT_TRUE(res.Exists("Data/Only/InMemory"));
    // Memory entries are found through normalized paths too, here with a leading "./".
    EXPECT_EQ(res.LoadBytes("./Data/Only/InMemory"), (std::vector<std::uint8_t>{1, 2}));

    res.RemoveMemory("XML/Tables");
    EXPECT_EQ(res.LoadText("XML/Tables"), "<tables/>");  // the packaged file again
    res.ClearMemory();
    EXPECT_FALSE(res.Exists("Data/Only/InMemory"));
}

TEST_F(ResourcesTest, MemoryEntriesWithEscapingPathsAreRefused) {
    EXPECT_FALSE(res.AddMemory("../x", std::string_view("x")));
    EXPECT_TRUE(log.Contains("refused"));
}

// Files read once are kept for every Resources of the process: each still sees exactly what is on
// disk, and its own memory entries only.
TEST_F(ResourcesTest, KeptFilesFollowTheDiskAndStayApartBetweenInstances) {
    Resources other(log, root);
    EXPECT_EQ(res.LoadText("XML/Tables"), "<tables/>");
    EXPECT_EQ(other.LoadText("XML/Tables"), "<tables/>");  // from the kept copy

    const std::filesystem::path tables = root / "XML" / "Tables";
    // Taken before the rewrite, so that adding a second below gives a different time even if both
    // writes fall within one clock tick.
    const auto stamp = std::filesystem::last_write_time(tables);
    WriteFile(tables, "<tablez/>");  // same size: only the modification time tells
    std::filesystem::last_write_time(tables, stamp + std::chrono::seconds(1));
    EXPECT_EQ(other.LoadText("XML/Tables"), "<tablez/>");
    EXPECT_EQ(res.LoadText("XML/Tables"), "<tablez/>");
    WriteFile(tables, "<tables/> and more");
    EXPECT_EQ(res.LoadText("XML/Tables"), "<tables/> and more");

    // Replaced by another file of the same size and time: a new file number.
    const std::filesystem::path fresh = dir / "fresh";
    WriteFile(fresh, "<tables/> and mist");
    // Size (18 bytes) and time now match the file about to be replaced. Both files exist at this
    // moment, so their file numbers differ.
    std::filesystem::last_write_time(fresh, std::filesystem::last_write_time(tables));
    std::filesystem::rename(fresh, tables);
    EXPECT_EQ(other.LoadText("XML/Tables"), "<tables/> and mist");

    // One instance's memory entry is its own.
    ASSERT_TRUE(res.AddMemory("XML/Tables", std::string_view("<fixture/>")));
    EXPECT_EQ(res.LoadText("XML/Tables"), "<fixture/>");
    EXPECT_EQ(other.LoadText("XML/Tables"), "<tables/> and mist");

    // Gone from disk: gone for both, kept copy or not.
    ASSERT_TRUE(res.LoadBytes("Data/ChaList").has_value());
    std::filesystem::remove(root / "Data" / "ChaList");
    EXPECT_EQ(other.LoadBytes("Data/ChaList"), std::nullopt);
    EXPECT_FALSE(other.Exists("Data/ChaList"));
    // A file that has gone counts as absent, not as a read error.
    EXPECT_FALSE(log.Contains("cannot"));
}

TEST(Resources, WithoutARootOnlyMemoryEntriesExist) {
    Log log;
    Resources res(log);
    EXPECT_FALSE(res.Exists("XML/Tables"));
    res.AddMemory("XML/Tables", std::string_view("<t/>"));
    EXPECT_EQ(res.LoadText("XML/Tables"), "<t/>");
}

}  // namespace
}  // namespace engine
