// Reading one sheet and the sheet accessors: row counts, repeated keys, a missing key column, cut
// and malformed files, positional columns and their header-index error, splitting, FindAll.
#include <gtest/gtest.h>

#include "common/Sheet.h"
#include "engine/core/Log.h"
#include "game/data/DataSheet.h"

using game::DataSheet;

namespace {

// The tests encode a flat run of strings as sheet bytes, let DataSheet::Read parse them, and then
// check the accessors and the log. The run holds the row count, the column count, the headers and
// then the cells row by row, and the row count includes the header row. A fault makes Read answer
// false but keeps the rows completed before it, while a repeated key is only logged. The sheet
// reports through the log whose address it was given, so tests that count lines clear that log or
// use a new one.
std::string Strings(const std::vector<std::string>& s) { return common::EncodeSheetStrings(s); }

// Counts lines, not occurrences: a line that contains the text twice still adds one.
long Count(const engine::Log& log, std::string_view needle) {
    long n = 0;
    for (const auto& l : log.Lines()) n += l.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// id | name | image_name, three rows.
std::string Characters() {
    // "4" is three rows plus the header row, and "3" is the number of columns with id included.
    // The last cell of row "2" mixes all three separators for the split tests.
    return Strings({"4", "3", "id", "name", "image_name",  //
                    "0", "Tumbo", "portrait_tumbo",         //
                    "1", "Zuri", "portrait_zuri",           //
                    "2", "Baobab", "1,2;3/4"});
}

class Sheet : public ::testing::Test {
protected:
    // The log must stay declared before the sheet. Members are constructed in this order and
    // destroyed in reverse, so the pointer held by the sheet stays valid for its whole life.
    engine::Log log;
    DataSheet sheet{&log};
};

}  // namespace

TEST_F(Sheet, ReadsHeadersAndRowsInFileOrder) {
    ASSERT_TRUE(sheet.Read(Characters(), "ChaList"));
    EXPECT_EQ(sheet.sheetName, "ChaList");
    EXPECT_EQ(sheet.rowCount, 3);
    EXPECT_EQ(sheet.columCount, 3);
    EXPECT_EQ(sheet.headerList, (std::vector<std::string>{"id", "name", "image_name"}));
    EXPECT_EQ(sheet.GetKeys(), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(sheet.GetKeyCount(), 3);
    EXPECT_EQ(sheet.GetValue("1", "name"), "Zuri");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Sheet, RowCountsOfOneAndBelowGiveNoRowsAndNoError) {
    struct Case {
        const char* rows;
        int rowCount;
    };
    // rowCount is the file's number minus one and is kept even when negative: 1 gives 0, 0 gives
    // -1 and -5 gives -6. The headers are still read in all three cases.
    for (const Case c : {Case{"1", 0}, Case{"0", -1}, Case{"-5", -6}}) {
        engine::Log quiet;
        DataSheet s(&quiet);
        EXPECT_TRUE(s.Read(Strings({c.rows, "2", "id", "name"}), "T")) << c.rows;
        EXPECT_EQ(s.rowCount, c.rowCount) << c.rows;
        EXPECT_EQ(s.headerList, (std::vector<std::string>{"id", "name"})) << c.rows;
        EXPECT_EQ(s.GetKeyCount(), 0) << c.rows;
        EXPECT_TRUE(quiet.Lines().empty()) << c.rows;
    }
}

TEST_F(Sheet, RepeatedKeyKeepsTheFirstRowLogsOnceAndReadsOn) {
    // Four rows are announced. The cells of the second "7" must be consumed although the row is
    // dropped, or "second" would be taken for the next key and the rows after it would shift.
    ASSERT_TRUE(sheet.Read(Strings({"5", "2", "id", "name", "7", "first", "7", "second", "8", "after", "9", "last"}),
                           "NPCList"));
    EXPECT_EQ(sheet.GetKeys(), (std::vector<std::string>{"7", "8", "9"}));
    EXPECT_EQ(sheet.GetValue("7", "name"), "first");
    EXPECT_EQ(sheet.GetValue("8", "name"), "after");
    EXPECT_EQ(sheet.GetValue("9", "name"), "last");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Sheet:NPCList has same key:7");
    EXPECT_EQ(log.Levels()[0], engine::LogLevel::Error);
}

TEST_F(Sheet, NoIdHeaderYieldsNoRowsAndOneCaughtLine) {
    // Rows are keyed by the column headed "id", so without it none can be stored. Two rows are
    // announced, yet the fault is logged once for the sheet, and the headers stay readable.
    EXPECT_FALSE(sheet.Read(Strings({"3", "2", "key", "name", "1", "a", "2", "b"}), "Broken"));
    EXPECT_EQ(sheet.GetKeyCount(), 0);
    EXPECT_EQ(sheet.headerList.size(), 2u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "SheetNoKeyColumn caught and ignored. Using default values. Broken");
}

TEST_F(Sheet, MalformedFilesKeepTheRowsReadBeforeTheFault) {
    struct Case {
        const char* what;
        std::string bytes;
        // The ids that must survive, in file order.
        std::vector<std::string> keys;
        const char* failure;
    };
    // Three rows are announced. Row "1" is complete and row "2" has only its key, so just "1"
    // survives.
    std::string cutPrefix = Strings({"4", "2", "id", "name", "1", "a", "2"});
    cutPrefix.push_back('\x85');  // a length prefix that announces more bytes and then ends
    const Case cases[] = {
        {"ends in the middle of a row", Strings({"4", "2", "id", "name", "1", "a", "2", "b", "3"}), {"1", "2"},
         "SheetTruncated"},
        {"ends inside a length prefix", cutPrefix, {"1"}, "SheetTruncated"},
        {"ends inside the headers", Strings({"4", "3", "id", "name"}), {}, "SheetTruncated"},
        {"row count is not a number", Strings({"x", "2", "id", "name"}), {}, "SheetBadNumber"},
        {"column count is not a number", Strings({"2", "2.5", "id", "name"}), {}, "SheetBadNumber"},
        {"empty file", "", {}, "SheetTruncated"},
        {"a row repeats a header", Strings({"3", "3", "id", "name", "name", "1", "a", "b", "2", "c", "d"}), {},
         "SheetDuplicateHeader"},
        {"a cell is not UTF-8", Strings({"3", "2", "id", "name", "1", "a", "2", "\xff"}), {"1"}, "SheetBadText"},
    };
    // A row is stored only once all its cells are good. The cell that is not UTF-8 therefore costs
    // row "2" its place although its key was read, and a repeated header leaves no rows at all.
    for (const auto& c : cases) {
        engine::Log l;
        DataSheet s(&l);
        EXPECT_FALSE(s.Read(c.bytes, "Cut")) << c.what;
        EXPECT_EQ(s.GetKeys(), c.keys) << c.what;
        ASSERT_EQ(l.Lines().size(), 1u) << c.what;
        // The log line is the failure name, a fixed text and the sheet name given to Read.
        EXPECT_EQ(l.Lines()[0], std::string(c.failure) + " caught and ignored. Using default values. Cut") << c.what;
    }
}

TEST_F(Sheet, HeadersLeaveOutTheKeyColumn) {
    ASSERT_TRUE(sheet.Read(Characters(), "ChaList"));
    EXPECT_EQ(sheet.GetHeaders(), (std::vector<std::string>{"name", "image_name"}));
    EXPECT_EQ(sheet.GetHeaderCount(), 2);
    EXPECT_TRUE(sheet.IsThereHeader("id"));
    EXPECT_TRUE(sheet.IsThereHeader("image_name"));
    EXPECT_FALSE(sheet.IsThereHeader("theme"));
    // GetHeader counts from the key column, so 2 is image_name. The positional value readers skip
    // the key column and reach the same one with index 1.
    ASSERT_NE(sheet.GetHeader(2), nullptr);
    EXPECT_EQ(*sheet.GetHeader(2), "image_name");
    EXPECT_EQ(sheet.GetHeader(3), nullptr);
    EXPECT_EQ(Count(log, "Header index is bigger than headerList's count!!!!!!"), 1);
}

TEST_F(Sheet, PositionalAccessorsSkipTheKeyColumnAndRefuseTheIndexPastTheLast) {
    ASSERT_TRUE(sheet.Read(Characters(), "ChaList"));
    // C = 3 columns: index 0 is the second column, C - 2 = 1 the last one, C - 1 = 2 has no column.
    EXPECT_EQ(sheet.GetValue("0", 0), "Tumbo");
    EXPECT_EQ(sheet.GetValue("0", 1), "portrait_tumbo");
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(sheet.GetValue("0", 2), std::nullopt);
    EXPECT_EQ(sheet.GetInt32("0", 2), -1);
    EXPECT_EQ(sheet.GetFloat("0", 2), -1.0f);
    EXPECT_EQ(sheet.GetSplit("0", 2), std::nullopt);
    // Index -2 would be column -1, so a negative column is refused with the same line as one past
    // the end.
    EXPECT_EQ(sheet.GetValue("0", -2), std::nullopt);
    // Five refused reads leave five lines. The typed readers answer -1 and the other two answer
    // nullopt, but the header index line is the same.
    EXPECT_EQ(Count(log, "Header index is bigger than headerList's count!!!!!!"), 5);
}

TEST_F(Sheet, SplitsAtCommaSemicolonAndSlash) {
    ASSERT_TRUE(sheet.Read(Characters(), "ChaList"));
    EXPECT_EQ(sheet.GetSplit("2", "image_name"), (std::vector<std::string>{"1", "2", "3", "4"}));
    // compare holds the raw text of the cell read last, before splitting. It has to be checked
    // right after its read, because the next one overwrites it.
    EXPECT_EQ(sheet.compare, "1,2;3/4");
    EXPECT_EQ(sheet.GetSplit("0", "name"), (std::vector<std::string>{"Tumbo"}));
    EXPECT_EQ(sheet.GetSplit("2", 1), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(Sheet, TypedReadersAnswerMinusOneForMissingOrNonNumericCells) {
    // The second row holds the bad cells: "fast" is no number, and "1e3x" only begins like one. A
    // cell has to be numeric to its end.
    ASSERT_TRUE(sheet.Read(Strings({"3", "3", "id", "speed", "count", "1", "0.25", "12", "2", "fast", "1e3x"}), "T"));
    EXPECT_FLOAT_EQ(sheet.GetFloat("1", "speed"), 0.25f);
    EXPECT_EQ(sheet.compare, "0.25");
    EXPECT_EQ(sheet.GetInt32("1", "count"), 12);
    EXPECT_EQ(sheet.compare, "12");
    EXPECT_EQ(sheet.GetInt32("1", 0), -1);  // "0.25" is not a whole number
    EXPECT_EQ(sheet.GetFloat("2", "speed"), -1.0f);
    EXPECT_EQ(sheet.GetInt32("2", "count"), -1);
    // One line for each of the three failed conversions. A real -1 in a cell would give the same
    // answer, so the log is what tells the two apart.
    EXPECT_EQ(Count(log, "is not a"), 3);
    log.Clear();
    // The typed readers log an unknown id, whereas GetValue says nothing about it.
    EXPECT_EQ(sheet.GetInt32("9", "count"), -1);
    EXPECT_EQ(sheet.GetFloat("1", "nope"), -1.0f);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Sheet:[T] id:[9] or key:[count] is not in dataTable..",
                                                     "Sheet:[T] id:[1] or key:[nope] is not in dataTable.."}));
}

TEST_F(Sheet, GetValueIsSilentForAnUnknownIdButLogsAnUnknownHeader) {
    ASSERT_TRUE(sheet.Read(Characters(), "ChaList"));
    EXPECT_EQ(sheet.GetValue("99", "name"), std::nullopt);
    // Checked before the next read, so the single line found later must come from the unknown
    // header.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(sheet.GetValue("1", "theme"), std::nullopt);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Sheet:[ChaList] id:[1] or key:[theme] is not in dataTable..");
}

TEST_F(Sheet, FindAllAndIsCompare) {
    ASSERT_TRUE(sheet.Read(Strings({"5", "2", "id", "theme", "a", "1", "b", "2", "c", "1", "d", "3"}), "T"));
    // The answer is the ids of the matching rows in file order. No match and an unknown header
    // both give an empty list.
    EXPECT_EQ(sheet.FindAll("theme", "1"), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(sheet.FindAll("theme", "4").empty());
    EXPECT_TRUE(sheet.FindAll("nope", "1").empty());
    EXPECT_TRUE(sheet.IsCompare("b", "theme", "2"));
    // The comparison is exact text, so a trailing space is enough to make it fail.
    EXPECT_FALSE(sheet.IsCompare("b", "theme", "2 "));
}

TEST_F(Sheet, ClearEmptiesEverything) {
    ASSERT_TRUE(sheet.Read(Characters(), "ChaList"));
    // The sheet held three rows, three columns and three keys before this call, so each check
    // below would fail if Clear left its part untouched.
    sheet.Clear();
    EXPECT_TRUE(sheet.sheetName.empty());
    EXPECT_EQ(sheet.rowCount, 0);
    EXPECT_EQ(sheet.columCount, 0);
    EXPECT_TRUE(sheet.headerList.empty());
    EXPECT_EQ(sheet.GetKeyCount(), 0);
}
