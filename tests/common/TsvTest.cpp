/*
 * Follows TSV data from text to sheet. ParseTsv splits a string into headers and rows and
 * remembers the source line of each row, ReadTsvFile does the same for a path, and SheetFromTsv
 * turns the result into the sheet that the binary encoder takes. Faults are thrown as
 * ContentError, whose file, line and message are checked apart.
 */
#include "common/Sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace common;

TEST(Tsv, ParsesHeaderAndRowsWithTheirLines) {
    const auto t = ParseTsv("# comment\nid\tname\n\n0\tZebra\r\n# another\n1\t얼룩말\n", "NPCList.tsv");
    EXPECT_EQ(t.file, "NPCList.tsv");
    EXPECT_EQ(t.headers, (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(t.headerLine, 2);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"0", "Zebra"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"1", "얼룩말"}));
    EXPECT_EQ(t.rowLines, (std::vector<int>{4, 6}));
    EXPECT_EQ(t.LineOfRow(1), 6);
    // Row 2 is past the end; the answer is 0, which no real line uses because lines count from 1.
    EXPECT_EQ(t.LineOfRow(2), 0);
}

TEST(Tsv, HeaderOnlyAndMissingFinalNewline) {
    EXPECT_TRUE(ParseTsv("id\tname", "a.tsv").rows.empty());
    // The last row counts even when no newline closes it.
    const auto t = ParseTsv("id\n5", "a.tsv");
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "5");
}

TEST(Tsv, EscapesAndEmptyCells) {
    // The doubled backslashes reach the parser as single ones, so it sees the two characters \n
    // and turns them into one newline. The real tab before the final newline opens a third, empty
    // cell, which makes the row as wide as the header.
    const auto t = ParseTsv("id\ttext\tnote\n1\tline one\\nline two\\ttab \\\\ done\t\n", "a.tsv");
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][1], "line one\nline two\ttab \\ done");
    EXPECT_EQ(t.rows[0][2], "");
}

TEST(Tsv, ByteOrderMarkIsSkipped) {
    // If the three mark bytes were kept, they would become part of the first header and a lookup
    // of "id" would miss.
    EXPECT_EQ(ParseTsv("\xEF\xBB\xBFid\tname\n", "a.tsv").headers[0], "id");
}

TEST(Tsv, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* fragment;
    };
    // An empty text has no line to blame and reports 0, while a text of comments alone reports its
    // last line, 2. A wrong cell count is blamed on the row, not on the header.
    const std::vector<Case> cases = {
        {"empty file", "", 0, "no header row"},
        {"only comments", "# a\n\n", 2, "no header row"},
        {"too few cells", "id\tname\n1\ta\n2\n", 3, "1 cells"},
        {"too many cells", "id\tname\n1\ta\tb\n", 2, "3 cells"},
        {"repeated header", "\nid\tname\tname\n", 2, "appears twice"},
        {"empty header", "id\t\tname\n", 1, "empty"},
        {"bad escape", "id\ttext\n1\tsay \\q\n", 2, "unknown escape"},
        {"lone backslash", "id\ttext\n1\tend\\\n", 2, "lone backslash"},
        {"invalid UTF-8", "id\tname\n1\tok\n2\t\xff\n", 3, "UTF-8"},
        {"stray carriage return", "id\tname\n1\ta\rb\n", 2, "carriage return"},
    };
    for (const auto& c : cases) {
        try {
            ParseTsv(c.text, "sheets/Bad.tsv");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file(), "sheets/Bad.tsv") << c.what;
            EXPECT_EQ(e.line(), c.line) << c.what;
            EXPECT_NE(e.message().find(c.fragment), std::string::npos) << c.what << ": " << e.message();
            if (c.line > 0) {
                EXPECT_EQ(std::string(e.what()).rfind("sheets/Bad.tsv:" + std::to_string(c.line) + ": ", 0), 0u)
                    << e.what();
            }
        }
    }
}

TEST(Tsv, ReadTsvFileReportsAMissingFile) {
    try {
        ReadTsvFile("/nonexistent/dir/Missing.tsv");
        FAIL() << "no error";
    } catch (const ContentError& e) {
        EXPECT_EQ(e.file(), "/nonexistent/dir/Missing.tsv");
        // The failure concerns the whole file, so the line is 0.
        EXPECT_EQ(e.line(), 0);
    }
}

TEST(Tsv, ReadTsvFileReadsAFile) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("herdhop_tsv_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "Small.tsv").string();
    {
        // The enclosing block closes the stream, which flushes the text to disk before ReadTsvFile
        // opens the path.
        std::ofstream out(path, std::ios::binary);
        out << "id\tname\n3\tGazelle\n";
    }
    const auto t = ReadTsvFile(path);
    EXPECT_EQ(t.file, path);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][1], "Gazelle");
    std::filesystem::remove_all(dir);
}

TEST(Tsv, SheetFromTsvKeepsTheShape) {
    const auto s = SheetFromTsv(ParseTsv("id\tname\n1\ta\n2\tb\n", "x.tsv"), "X");
    EXPECT_EQ(s.name, "X");
    EXPECT_EQ(s.rowCount, 2);
    EXPECT_EQ(s.columnCount, 2);
    EXPECT_EQ(s.rows[1][1], "b");
    // And it survives the binary format.
    const auto back = DecodeSheet(EncodeSheet(s), "X");
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.sheet.rows, s.rows);
}
