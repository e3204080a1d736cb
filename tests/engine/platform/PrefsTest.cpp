/*
 * Covers Prefs, a typed key-value store kept in a JSON file. Setters change only memory and mark
 * it dirty; Save writes the file and a new Prefs, or Reload, reads it back, so most tests save in
 * one object and check in another. Three promises run through the tests: a value keeps its exact
 * type and bits, a damaged file is logged and read as empty, and entries this code cannot
 * represent survive a save. The last tests cover the getters that clamp to a range and the counter
 * that saturates.
 */
#include "engine/platform/Prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "engine/core/Log.h"
#include "tests/support/TestDir.h"

namespace engine {
namespace {

using herdhop_test::TestDir;

// Binary mode keeps the bytes as they are on disk, with no line-end conversion, so text
// comparisons see exactly what was saved.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Compares the bytes because == calls -0.0f and 0.0f equal, which would hide a lost sign.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Lines and Levels run in parallel: the same index gives a message and its level. Checking both
// keeps a mere warning with the same words from passing.
bool HasErrorLine(const Log& log, std::string_view needle) {
    for (std::size_t i = 0; i < log.Lines().size(); ++i) {
        if (log.Levels()[i] == LogLevel::Error && log.Lines()[i].find(needle) != std::string::npos) return true;
    }
    return false;
}

struct FloatCase {
    const char* key;
    float value;
};

TEST(Prefs, ValuesSurviveARestartWithTheirTypes) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    // Values that tend to break on the way through text: the smallest denormal, the largest finite
    // float, a negative zero and fractions with no exact binary form.
    const FloatCase floats[] = {
        {"Sens", 1.0f},  // a whole number must still read back as a float
        {"tenth", 0.1f},
        {"third", 1.0f / 3.0f},
        {"negZero", -0.0f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"huge", std::numeric_limits<float>::max()},
        {"neg", -12345.678f},
    };
    const std::pair<const char*, int> ints[] = {
        {"IsAuth", 2}, {"zero", 0}, {"min", std::numeric_limits<int>::min()}, {"max", std::numeric_limits<int>::max()}};
    const std::pair<const char*, std::string> strings[] = {
        {"nick", "\xEC\xA0\x9C\xEB\xB2\x84 \"quoted\" \\ back"},  // Korean, quotes, backslash
        {"empty", ""},
        {"lines", "a\nb\tc\r\n"},
    };
    {
        Log log;
        Prefs prefs(log, file);
        for (const auto& c : floats) prefs.SetFloat(c.key, c.value);
        for (const auto& [k, v] : ints) prefs.SetInt(k, v);
        for (const auto& [k, v] : strings) prefs.SetString(k, v);
        ASSERT_TRUE(prefs.Save());
        EXPECT_FALSE(prefs.Dirty());
        EXPECT_TRUE(log.Lines().empty());
    }
    Log log;
    Prefs reloaded(log, file);
    EXPECT_TRUE(log.Lines().empty());
    // 7 floats, 4 ints and 3 strings make 14 entries, so no key was dropped or added on the way.
    EXPECT_EQ(reloaded.Values().size(), std::size(floats) + std::size(ints) + std::size(strings));
    for (const auto& c : floats) {
        SCOPED_TRACE(c.key);
        // The fallbacks 99 and -7 are not among the stored values, so an answer taken from the
        // fallback cannot pass for a stored one.
        EXPECT_TRUE(SameBits(reloaded.GetFloat(c.key, 99.0f), c.value));
        EXPECT_EQ(reloaded.GetInt(c.key, -7), -7);  // still a float, not an int
    }
    for (const auto& [k, v] : ints) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reloaded.GetInt(k, -7), v);
        EXPECT_EQ(reloaded.GetFloat(k, 99.0f), 99.0f);
        EXPECT_EQ(reloaded.GetString(k, "none"), "none");
    }
    for (const auto& [k, v] : strings) {
        SCOPED_TRACE(k);
        EXPECT_EQ(reloaded.GetString(k, "none"), v);
        EXPECT_EQ(reloaded.GetInt(k, -7), -7);
    }
}

TEST(Prefs, GettersAnswerTheFallbackForAbsentKeys) {
    Log log;
    Prefs prefs(log);
    EXPECT_EQ(prefs.GetInt("Play_Count"), 0);
    EXPECT_EQ(prefs.GetInt("Play_Count", 5), 5);
    EXPECT_EQ(prefs.GetFloat("Sens", 1.0f), 1.0f);
    EXPECT_EQ(prefs.GetString("nick", "dummy"), "dummy");
    EXPECT_FALSE(prefs.HasKey("Play_Count"));
}

TEST(Prefs, SettingAnotherTypeReplacesTheValue) {
    Log log;
    Prefs prefs(log);
    prefs.SetInt("k", 3);
    prefs.SetFloat("k", 2.5f);
    // A key holds one value of one type. After SetFloat the int is gone, and GetInt answers its
    // fallback instead of converting 2.5.
    EXPECT_EQ(prefs.GetInt("k", -1), -1);
    EXPECT_EQ(prefs.GetFloat("k"), 2.5f);
    prefs.SetString("k", "s");
    EXPECT_EQ(prefs.GetFloat("k", -1.0f), -1.0f);
    EXPECT_EQ(prefs.GetString("k"), "s");
    EXPECT_EQ(prefs.Values().size(), 1u);
}

TEST(Prefs, DeleteKeyAndDeleteAllPersist) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    Log log;
    {
        Prefs prefs(log, file);
        prefs.SetInt("onTutoPrefs_Drag", 1);
        prefs.SetInt("onTutoPrefs_Lion", 1);
        prefs.SetInt("Play_Count", 4);
        prefs.DeleteKey("onTutoPrefs_Lion");
        prefs.DeleteKey("never_set");  // no effect
        EXPECT_FALSE(prefs.HasKey("onTutoPrefs_Lion"));
        ASSERT_TRUE(prefs.Save());
    }
    {
        Prefs prefs(log, file);
        EXPECT_TRUE(prefs.HasKey("onTutoPrefs_Drag"));
        EXPECT_FALSE(prefs.HasKey("onTutoPrefs_Lion"));
        EXPECT_EQ(prefs.GetInt("Play_Count"), 4);
        // DeleteAll, like the setters, reaches the file only through the Save below; the third
        // Prefs then proves that the file was emptied too.
        prefs.DeleteAll();
        EXPECT_TRUE(prefs.Values().empty());
        ASSERT_TRUE(prefs.Save());
    }
    Prefs prefs(log, file);
    EXPECT_TRUE(prefs.Values().empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Prefs, UnsavedChangesAreLostOnReload) {
    TestDir dir;
    Log log;
    Prefs prefs(log, dir / "prefs.json");
    prefs.SetInt("a", 1);
    ASSERT_TRUE(prefs.Save());
    prefs.SetInt("a", 2);
    prefs.SetInt("b", 3);
    EXPECT_TRUE(prefs.Dirty());
    // Reload throws away what is in memory and reads the file again, so the changed key goes back
    // to 1 and the new key disappears.
    prefs.Reload();
    EXPECT_EQ(prefs.GetInt("a"), 1);
    EXPECT_FALSE(prefs.HasKey("b"));
}

TEST(Prefs, MissingFileStartsEmptySilently) {
    TestDir dir;
    Log log;
    Prefs prefs(log, dir / "sub" / "prefs.json");
    EXPECT_TRUE(prefs.Values().empty());
    // A missing file is the normal first start and not an error, unlike a file that exists but
    // cannot be read.
    EXPECT_TRUE(log.Lines().empty());
    prefs.SetInt("IsAuth", 1);
    ASSERT_TRUE(prefs.Save());  // creates the missing folder
    EXPECT_TRUE(std::filesystem::exists(dir / "sub" / "prefs.json"));
}

TEST(Prefs, MemoryOnlyWritesNothing) {
    Log log;
    Prefs prefs(log);
    prefs.SetInt("a", 1);
    // Without a path there is nothing to write, and Save still reports success, so callers need no
    // special case.
    EXPECT_TRUE(prefs.Save());
    EXPECT_EQ(prefs.GetInt("a"), 1);
    EXPECT_TRUE(prefs.Path().empty());
}

struct BadFile {
    const char* name;
    std::string content;
};

// Runs the test below once for each damaged file in the list that follows it.
class PrefsBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(PrefsBadFile, ReadsAsEmptyIsLoggedAndTheNextSaveReplacesItWhole) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    WriteFile(file, GetParam().content);
    Log log;
    Prefs prefs(log, file);
    EXPECT_TRUE(prefs.Values().empty());
    EXPECT_TRUE(HasErrorLine(log, file.string()));

    // A damaged file must not block later saves: the next one replaces it completely.
    prefs.SetInt("Play_Count", 7);
    ASSERT_TRUE(prefs.Save());
    // The file now holds exactly the new values, nothing of the old bytes.
    const auto doc = nlohmann::json::parse(ReadFile(file));
    EXPECT_EQ(doc, nlohmann::json({{"Play_Count", 7}}));
    // A second log is used because the first already holds the error about the damaged file.
    Log log2;
    Prefs again(log2, file);
    EXPECT_EQ(again.GetInt("Play_Count"), 7);
    EXPECT_EQ(again.Values().size(), 1u);
    EXPECT_TRUE(log2.Lines().empty());
}

// Makes a realistic broken file by saving real values and keeping the first half of the bytes. The
// closing brace of the object is the last one, so the half can never parse. It runs while the
// parameters are generated, outside any test body.
std::string TruncatedSave() {
    TestDir dir;
    Log log;
    Prefs prefs(log, dir / "p.json");
    prefs.SetInt("IsAuth", 1);
    prefs.SetFloat("Sens", 1.25f);
    prefs.SetString("nick", "someone");
    prefs.Save();
    const std::string whole = ReadFile(dir / "p.json");
    return whole.substr(0, whole.size() / 2);
}

// The garbage case starts with a NUL byte, so its length of 11 is given explicitly. The array and
// the number are valid JSON but not objects, and the trailing case is a good object followed by
// more text; it is refused whole instead of keeping "a". The names become part of the test names,
// so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cases, PrefsBadFile,
                         ::testing::Values(BadFile{"truncated", TruncatedSave()},
                                           BadFile{"garbage", std::string("\x00\xff\x13garbage\x80", 11)},
                                           BadFile{"empty", ""}, BadFile{"array", "[1, 2, 3]"},
                                           BadFile{"number", "42"}, BadFile{"trailing", "{\"a\": 1} {"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Prefs, ValuesOfAnotherTypeOrRangeAreNotReadButKeptAcrossASave) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    WriteFile(file, R"({"ok": 3, "flag": true, "list": [1], "obj": {"a": "b"}, "nothing": null,
                        "bigInt": 99999999999, "bigFloat": 1e300, "f": 0.5, "s": "x"})");
    Log log;
    Prefs prefs(log, file);
    // Only ok, f and s fit int, float or string. The other six are kept aside: a bool, a list, an
    // object, a null, an integer above 2147483647 and a number far beyond the largest float.
    EXPECT_EQ(prefs.Values().size(), 3u);
    EXPECT_EQ(prefs.Kept().size(), 6u);
    EXPECT_EQ(prefs.GetInt("ok"), 3);
    EXPECT_EQ(prefs.GetFloat("f"), 0.5f);
    EXPECT_EQ(prefs.GetString("s"), "x");
    // A kept entry cannot be read, so the getter answers the fallback, yet HasKey still reports it
    // as present.
    EXPECT_EQ(prefs.GetInt("bigInt", -1), -1);
    EXPECT_TRUE(prefs.HasKey("bigInt"));
    EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(),
                            [](const auto& l) { return l.find("6 value(s)") != std::string::npos; }));

    // A newer version's values survive this version's save; a key set here takes this version's type.
    prefs.SetInt("flag", 1);
    prefs.DeleteKey("nothing");
    ASSERT_TRUE(prefs.Save());
    const auto doc = nlohmann::json::parse(ReadFile(file));
    EXPECT_EQ(doc["list"], nlohmann::json::array({1}));
    EXPECT_EQ(doc["obj"], nlohmann::json({{"a", "b"}}));
    EXPECT_EQ(doc["bigInt"], 99999999999);
    EXPECT_EQ(doc["bigFloat"], 1e300);
    EXPECT_EQ(doc["flag"], 1);
    EXPECT_FALSE(doc.contains("nothing"));
    EXPECT_EQ(doc["ok"], 3);
}

TEST(Prefs, AnUnreadablePathIsLoggedAndAFailedSaveKeepsNoTemporaryFile) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    // A folder of that name can be neither read as a file nor replaced by one, which makes both
    // loading and saving fail without touching permissions.
    std::filesystem::create_directories(file);  // a folder where the file should be
    Log log;
    Prefs prefs(log, file);
    EXPECT_TRUE(prefs.Values().empty());
    EXPECT_TRUE(HasErrorLine(log, "not a regular file"));

    prefs.SetInt("a", 1);
    // Cleared so that the error found below comes from Save and not from loading.
    log.Clear();
    EXPECT_FALSE(prefs.Save());
    EXPECT_TRUE(HasErrorLine(log, "cannot write"));
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // only the folder itself, no leftover temporary file
}

TEST(Prefs, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    Log log;
    Prefs prefs(log, file);
    for (int i = 0; i < 3; ++i) {
        prefs.SetInt("n", i);
        ASSERT_TRUE(prefs.Save());
    }
    std::vector<std::string> names;
    // Lists the whole folder after three saves: a temporary file left by any of them would show up
    // as a second name.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"prefs.json"});
    EXPECT_EQ(nlohmann::json::parse(ReadFile(file)), nlohmann::json({{"n", 2}}));
}

TEST(Prefs, FloatsAreWrittenInTheirShortestForm) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    Log log;
    Prefs prefs(log, file);
    prefs.SetFloat("Sens", 1.0f);
    prefs.SetFloat("tenth", 0.1f);
    ASSERT_TRUE(prefs.Save());
    const std::string text = ReadFile(file);
    // The ".0" is what marks the value as a float; a bare 1 would be read back as an int.
    EXPECT_NE(text.find("\"Sens\": 1.0"), std::string::npos) << text;
    // 0.1f widened to double would print as 0.10000000149011612. The line break in the search text
    // rules out such extra digits; it follows directly because this is the last entry and has no
    // comma.
    EXPECT_NE(text.find("\"tenth\": 0.1\n"), std::string::npos) << text;
}

TEST(Prefs, NonFiniteFloatsAreRefused) {
    Log log;
    Prefs prefs(log);
    prefs.SetFloat("Sens", 1.5f);
    // JSON has no way to write NaN or infinity, so the setter refuses them and the earlier 1.5
    // stays.
    prefs.SetFloat("Sens", std::numeric_limits<float>::quiet_NaN());
    prefs.SetFloat("Sens", std::numeric_limits<float>::infinity());
    EXPECT_EQ(prefs.GetFloat("Sens"), 1.5f);
    EXPECT_TRUE(HasErrorLine(log, "non-finite"));
}

TEST(Prefs, InvalidUtf8IsStoredAsItWillReadBack) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    Log log;
    Prefs prefs(log, file);
    prefs.SetString("nick", "ab\xff");
    const std::string inMemory = prefs.GetString("nick");
    // The byte ff can never occur in UTF-8 and is replaced as the value is set. Replacing it only
    // on saving would make the string change after a restart.
    EXPECT_EQ(inMemory, "ab\xEF\xBF\xBD");  // U+FFFD
    ASSERT_TRUE(prefs.Save());
    Prefs reloaded(log, file);
    EXPECT_EQ(reloaded.GetString("nick"), inMemory);
}

// Values read back from a file that another version wrote or a person edited.
struct ClampCase {
    const char* name;
    const char* file;  // the JSON of the file
    int intValue;      // GetIntClamped("v", -2, 5, 7)
    float floatValue;  // GetFloatClamped("v", 0.5, 1.5, 1)
};

// Puts each stored value through both range-checked getters, so one case shows how the int and the
// float version treat the same entry.
class PrefsClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PrefsClamp, RangeCheckedGettersClampOrFallBack) {
    TestDir dir;
    WriteFile(dir / "p.json", GetParam().file);
    Log log;
    Prefs prefs(log, dir / "p.json");
    // The int fallback 7 lies outside -2 to 5, so it shows whether a value was clamped or
    // replaced: a stored 2147483647 gives 5, a text gives 7.
    EXPECT_EQ(prefs.GetIntClamped("v", -2, 5, 7), GetParam().intValue);
    // Unlike GetFloat, this getter accepts a stored int: 3 is read as 3.0 and clamped to 1.5. The
    // reverse does not hold, as a stored 0.75 gives the int getter its fallback.
    EXPECT_EQ(prefs.GetFloatClamped("v", 0.5f, 1.5f, 1.0f), GetParam().floatValue);
}

// The large cases, 3.4e38 and its negative, are just inside the float range and so are clamped,
// while 1e-45 is a denormal that rises to the lower bound. Text and bool have no numeric reading
// and give the fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrefsClamp,
    ::testing::Values(ClampCase{"absent", "{}", 7, 1.0f}, ClampCase{"inRange", R"({"v": 3})", 3, 1.5f},
                      ClampCase{"low", R"({"v": -2147483648})", -2, 0.5f},
                      ClampCase{"high", R"({"v": 2147483647})", 5, 1.5f},
                      ClampCase{"floatInRange", R"({"v": 0.75})", 7, 0.75f},
                      ClampCase{"floatHuge", R"({"v": 3.4e38})", 7, 1.5f},
                      ClampCase{"floatHugeNegative", R"({"v": -3.4e38})", 7, 0.5f},
                      ClampCase{"floatDenormal", R"({"v": 1e-45})", 7, 0.5f},
                      ClampCase{"text", R"({"v": "1"})", 7, 1.0f}, ClampCase{"bool", R"({"v": true})", 7, 1.0f}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Prefs, CountersSaturateInsteadOfOverflowing) {
    Log log;
    Prefs prefs(log);
    const int max = std::numeric_limits<int>::max();
    struct Case {
        std::optional<int> stored;
        int delta;
        int expected;
    };
    // Results stay between 0 and the largest int: max - 1 plus 5 stops at max, and 3 minus 5 stops
    // at 0. A negative stored value counts as 0, so -7 plus 1 gives 1 and not -6.
    const Case cases[] = {{std::nullopt, 1, 1}, {41, 1, 42},       {max, 1, max}, {max - 1, 5, max},
                          {-7, 1, 1},           {0, max, max},     {5, 0, 5},     {3, -5, 0}};
    for (const Case& c : cases) {
        // Removes what the previous case left behind; otherwise an absent case could start from an
        // old count.
        prefs.DeleteKey("n");
        if (c.stored) prefs.SetInt("n", *c.stored);
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        EXPECT_EQ(prefs.AddToCounter("n", c.delta), c.expected);
        // The new count is stored as well as returned.
        EXPECT_EQ(prefs.GetInt("n"), c.expected);
    }
    // A value of another type counts as 0, so the default step of 1 gives 1.
    prefs.SetString("n", "x");
    EXPECT_EQ(prefs.AddToCounter("n"), 1);
}

}  // namespace
}  // namespace engine
