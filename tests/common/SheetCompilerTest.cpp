// Runs the sheet compiler (herdhop-sheetc) as the build does, on small sources in a temporary folder.
#include "common/Tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace common;

namespace {

// HERDHOP_BINARY_DIR must be a string literal supplied by the build, and the tool has to be built
// before these tests run.
const std::string kTool = std::string(HERDHOP_BINARY_DIR) + "/content/herdhop-sheetc";

struct ToolRun {
    // Stays -1 when the tool could not be started or did not exit normally. Exit codes run from 0
    // to 255, so -1 cannot be confused with one.
    int status = -1;
    std::string output;
};

// Runs the tool through the shell, so a caller must quote any argument that holds a space. Error
// output is merged into the same pipe because the tests search the combined text for messages.
ToolRun RunTool(const std::string& args) {
    ToolRun run;
    const std::string command = kTool + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    // fgets returns at most 511 characters at a time. A longer line arrives in pieces, and
    // appending them restores it.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    // pclose gives a wait status, not an exit code, so the code has to be extracted. A tool killed
    // by a signal has no exit code and is reported as -1.
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

class SheetCompiler : public ::testing::Test {
protected:
    // Builds a complete set of sources that compiles without errors, so a test has to replace or
    // add just the file it is about.
    void SetUp() override {
        // The process id and test name keep tests that run in parallel out of each other's
        // folders.
        dir_ = fs::path(::testing::TempDir()) /
               ("herdhop_sheetc_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier call left behind. This matters within one test too, since
        // BadContentExitsOneNamingFileAndLine calls SetUp again for each case.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "src");
        // The targets must agree with the other sheets: quest 1 (Condition 2) points at animal 101
        // from NPCList, and quest 2 (Condition 7) uses the coin target 300001.
        Write("QuestList.tsv",
              "id\tName\tDesc\tCondition\tTargetCount\tTargetId\tReward_Gold\tQ_Type\n"
              "1\tZebra Crossing\tLand on zebras.\t2\t20\t101\t60\t0\n"
              "2\tCoin Rush\tCoins.\t7\t40\t300001\t120\t1\n");
        // Themes 1 to 4 each get a character, and the random entry -1 with theme 0 comes last. The
        // cross-sheet checks depend on both.
        Write("ChaList.tsv",
              "id\tname\tdescription\timage_name\ttheme\tmodel_name\n"
              "0\tA\tDa\tpa\t1\tma\n1\tB\tDb\tpb\t2\tmb\n2\tC\tDc\tpc\t3\tmc\n3\tD\tDd\tpd\t4\tmd\n"
              "-1\tRandom\tAny\tpr\t0\tmr\n");
        // Each theme has one harmless and one dangerous animal.
        Write("NPCList.tsv",
              "id\tname\ttheme\tdanger\n"
              "101\tZebra\t1\tfalse\n190\tLion\t1\ttrue\n201\tTapir\t2\tfalse\n290\tTiger\t2\ttrue\n"
              "301\tWalrus\t3\tfalse\n390\tPolar Bear\t3\ttrue\n401\tTriceratops\t4\tfalse\n490\tTyrannosaur\t4\ttrue\n");
        Write("EffectList.tsv", "id\tname\tmodel_name\tatlas_name\n0\tDust\tt0\tnone\n1\tStar\tt1\tatlas_star\n-1\tRandom\ttr\tnone\n");
        std::string terms = "key\tEnglish\tKorean\nL_English\tEnglish\tEnglish\nL_Korean\t한국어\t한국어\n";
        // One key per row of the four sheets above, made from a prefix and the row's id. A row
        // added there needs its key here, or the compile fails with a missing term.
        for (const char* k : {"Char_0", "Char_1", "Char_2", "Char_3", "Char_-1", "Quest_1", "Quest_2", "NPC_101",
                              "NPC_190", "NPC_201", "NPC_290", "NPC_301", "NPC_390", "NPC_401", "NPC_490", "Effect_0",
                              "Effect_1", "Effect_-1"}) {
            terms += std::string(k) + "\ttext\t글\n";
        }
        Write("terms.tsv", terms);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces a source of the same name. Binary mode keeps line ends as given, and the stream is
    // flushed and closed on return, before the tool reads the file.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream out(dir_ / "src" / name, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // An empty name gives the source folder with a trailing slash, which the error checks use as a
    // prefix.
    std::string Src(const std::string& name) const { return (dir_ / "src" / name).string(); }
    // SetUp does not create this folder, so finding it later means the tool wrote something.
    std::string Out() const { return (dir_ / "out").string(); }
    // The order of the sheets here is the order expected in the compiled table list.
    std::string AllArgs() const {
        return "--out " + Out() + " --terms " + Src("terms.tsv") + " " + Src("QuestList.tsv") + " " +
               Src("ChaList.tsv") + " " + Src("NPCList.tsv") + " " + Src("EffectList.tsv");
    }

    fs::path dir_;
};

}  // namespace

// Reads the tool's output back through the library's own loaders. Extra belongs to no game table,
// yet it must be encoded and listed after the four known sheets.
TEST_F(SheetCompiler, CompilesSheetsTableListAndTerms) {
    Write("Extra.tsv", "id\tvalue\n1\tx\n");
    const ToolRun run = RunTool(AllArgs() + " " + Src("Extra.tsv"));
    ASSERT_EQ(run.status, 0) << run.output;
    const GameTables tables = LoadGameTables(Out());
    EXPECT_EQ(tables.quests.size(), 2u);
    EXPECT_EQ(tables.characters.size(), 5u);
    EXPECT_EQ(tables.FindAnimal(390)->name, "Polar Bear");
    EXPECT_EQ(ParseTableListXml(ReadWholeFile(Out() + "/XML/Tables")),
              (std::vector<std::string>{"QuestList", "ChaList", "NPCList", "EffectList", "Extra"}));
    EXPECT_EQ(ReadWholeFile(Out() + "/L10n/terms.tsv"), ReadWholeFile(Src("terms.tsv")));
    EXPECT_TRUE(DecodeSheet(ReadWholeFile(Out() + "/Data/Extra"), "Extra").ok());
}

TEST_F(SheetCompiler, BadContentExitsOneNamingFileAndLine) {
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        std::string expected;  // file:line prefix (or file:) in the output
    };
    const std::vector<Case> cases = {
        {"bad number", "QuestList.tsv",
         "id\tName\tDesc\tCondition\tTargetCount\tTargetId\tReward_Gold\tQ_Type\n# c\n1\tA\tB\t2\tten\t101\t60\t0\n",
         "QuestList.tsv:3: error: column TargetCount"},
        {"short row", "NPCList.tsv", "id\tname\ttheme\tdanger\n101\tZebra\t1\n", "NPCList.tsv:2: error:"},
        {"unknown quest animal", "QuestList.tsv",
         "id\tName\tDesc\tCondition\tTargetCount\tTargetId\tReward_Gold\tQ_Type\n1\tA\tB\t2\t5\t999\t60\t0\n",
         "QuestList.tsv:2: error: column TargetId"},
        {"term without Korean", "terms.tsv", "key\tEnglish\tKorean\nL_English\tEnglish\t\n", "terms.tsv:2: error:"},
        {"term missing", "terms.tsv", "key\tEnglish\tKorean\nL_English\tEnglish\tEnglish\nL_Korean\tK\tK\n",
         "terms.tsv: error: missing the term Char_0"},
    };
    for (const auto& c : cases) {
        // Restores the valid sources, so that the previous case's broken file does not cause this
        // one's error.
        SetUp();
        Write(c.file, c.text);
        const ToolRun run = RunTool(AllArgs());
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.output;
        EXPECT_NE(run.output.find(Src("") + c.expected), std::string::npos) << c.what << "\n" << run.output;
        EXPECT_FALSE(fs::exists(Out() + "/XML/Tables")) << c.what << ": wrote output despite the error";
    }
}

TEST_F(SheetCompiler, AMissingTableSheetIsAnError) {
    const ToolRun run = RunTool("--out " + Out() + " " + Src("QuestList.tsv") + " " + Src("ChaList.tsv"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("NPCList.tsv: error"), std::string::npos) << run.output;
}

// Exit code 2 stands for a bad command line and 1 for bad content, so a build script can tell them
// apart. Naming an output folder without any sheet counts as a bad command line.
TEST_F(SheetCompiler, BadArgumentsExitTwoAndHelpExitsZero) {
    EXPECT_EQ(RunTool("").status, 2);
    EXPECT_EQ(RunTool("--out " + Out()).status, 2);
    EXPECT_EQ(RunTool("--frobnicate " + AllArgs()).status, 2);
    const ToolRun help = RunTool("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--out"), std::string::npos);
}

TEST_F(SheetCompiler, BadSheetFileNamesAreRefused) {
    Write("bad name.tsv", "id\n1\n");
    // The single quotes keep the shell from splitting the path at its space. Without them the tool
    // would see two wrong paths instead of one bad name.
    const ToolRun run = RunTool(AllArgs() + " '" + Src("bad name.tsv") + "'");
    EXPECT_EQ(run.status, 1) << run.output;
    Write("notes.txt", "id\n1\n");
    EXPECT_EQ(RunTool(AllArgs() + " " + Src("notes.txt")).status, 1);
}

TEST_F(SheetCompiler, CheckOnlyWritesNothing) {
    const ToolRun run = RunTool("--check-only " + AllArgs());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(fs::exists(Out()));
}
