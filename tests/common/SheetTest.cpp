/*
 * Checks the binary sheet format, the indexing of rows by id and the small cell parsers. An
 * encoded sheet is a flat run of length-prefixed strings: the row count including the header row,
 * the column count, the headers, then the cells row by row. Valid bytes come from EncodeSheet,
 * while malformed ones are put together with EncodeSheetStrings or by hand. DecodeSheet returns
 * the sheet and an optional error side by side, so the tests can check what was kept as well as
 * what went wrong. IndexRowsById works on sheets in memory and needs no encoding.
 */
#include "common/Sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace common;

namespace {

using Strings = std::vector<std::string>;

// Leaves rowCount and columnCount unset. EncodeSheet has to take its counts from the vectors, as
// the test of the first two strings confirms.
Sheet MakeSheet(Strings headers, std::vector<Strings> rows) {
    Sheet s;
    s.name = "Test";
    s.headers = std::move(headers);
    s.rows = std::move(rows);
    return s;
}

}  // namespace

// --- Length prefix -----------------------------------------------------------------------------------

TEST(SheetFormat, LengthPrefixUsesSevenBitGroupsLeastSignificantFirst) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    // Each byte carries seven bits, with the high bit set when more follow. For 300 the low seven
    // bits are 44 (0x2c), stored as 0xac, and 300 >> 7 = 2 gives the second byte. 127 is the last
    // length that fits in one byte. The zero byte needs an explicit size, or the literal would end
    // before it.
    const std::vector<Case> cases = {
        {0, std::string("\x00", 1)},
        {5, "\x05"},
        {127, "\x7f"},
        {128, "\x80\x01"},
        {300, "\xac\x02"},
        {16384, std::string("\x80\x80\x01", 3)},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendSheetString(out, std::string(c.length, 'a'));
        ASSERT_GE(out.size(), c.prefix.size());
        EXPECT_EQ(out.substr(0, c.prefix.size()), c.prefix) << "length " << c.length;
        EXPECT_EQ(out.size(), c.prefix.size() + c.length);

        // Reading the same bytes back must use up prefix and text exactly, which AtEnd confirms.
        SheetReader reader(out);
        std::string text;
        SheetError error;
        ASSERT_TRUE(reader.Next(text, error)) << error.Describe();
        EXPECT_EQ(text.size(), c.length);
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(SheetFormat, EncodeThenDecodeGivesTheSameSheet) {
    // Mixes in an empty cell, multi-byte text, a negative id and a 200-byte cell whose length
    // needs a two-byte prefix.
    const Sheet in = MakeSheet({"id", "name", "image_name"},
                               {{"0", "Tumbo", "portrait_tumbo"}, {"1", "주리", ""}, {"-1", std::string(200, 'x'), "r"}});
    const std::string bytes = EncodeSheet(in);
    const auto out = DecodeSheet(bytes, "ChaList");
    // The streamed message is evaluated only when the assertion fails, so the error is not
    // dereferenced while it is unset.
    ASSERT_TRUE(out.ok()) << out.error->Describe();
    // The name comes from the argument, not from the bytes, so "Test" becomes "ChaList".
    EXPECT_EQ(out.sheet.name, "ChaList");
    // The file stores 4, header row included; the decoded count leaves the header out.
    EXPECT_EQ(out.sheet.rowCount, 3);
    EXPECT_EQ(out.sheet.columnCount, 3);
    EXPECT_EQ(out.sheet.headers, in.headers);
    EXPECT_EQ(out.sheet.rows, in.rows);
    EXPECT_TRUE(out.partialRow.empty());
}

TEST(SheetFormat, EncodeWritesTheCountsAsTheFirstTwoStrings) {
    const std::string bytes = EncodeSheet(MakeSheet({"id", "name"}, {{"7", "a"}}));
    // One data row plus the header gives the first "2"; the second is the number of columns.
    EXPECT_EQ(bytes, EncodeSheetStrings({"2", "2", "id", "name", "7", "a"}));
}

// The cells are stored without row marks, so a short row would shift each cell after it into the
// wrong column.
TEST(SheetFormat, EncodeRefusesARowWithTheWrongCellCount) {
    EXPECT_THROW(EncodeSheet(MakeSheet({"id", "name"}, {{"1", "a"}, {"2"}})), std::invalid_argument);
}

// --- Decoding well-formed and malformed files --------------------------------------------------------

TEST(SheetDecode, RowCountOneHasHeadersAndNoRows) {
    // The stored 1 covers the header row alone, which leaves 1 - 1 = 0 data rows.
    const auto r = DecodeSheet(EncodeSheetStrings({"1", "3", "id", "name", "image_name"}), "S");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.sheet.rowCount, 0);
    EXPECT_EQ(r.sheet.headers, (Strings{"id", "name", "image_name"}));
    EXPECT_TRUE(r.sheet.rows.empty());
}

TEST(SheetDecode, RowCountZeroOrLessGivesNoRowsAndNoError) {
    // The count is the stored number minus one and is not clamped: 0 gives -1 and -4 gives -5.
    // Code that sizes or loops by rowCount must allow for negative values.
    for (const auto& [count, expected] : std::vector<std::pair<std::string, int>>{{"0", -1}, {"-4", -5}}) {
        const auto r = DecodeSheet(EncodeSheetStrings({count, "2", "id", "name"}), "S");
        ASSERT_TRUE(r.ok()) << count << ": " << r.error->Describe();
        EXPECT_EQ(r.sheet.rowCount, expected) << count;
        EXPECT_TRUE(r.sheet.rows.empty());
        EXPECT_EQ(r.sheet.headers.size(), 2u);
    }
}

TEST(SheetDecode, SheetCutInTheMiddleOfARowKeepsTheCompleteRows) {
    // Three rows announced; the third is cut after its first cell.
    const auto r = DecodeSheet(EncodeSheetStrings({"4", "2", "id", "name", "1", "a", "2", "b", "3"}), "S");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, SheetErrorKind::Truncated);
    EXPECT_EQ(r.sheet.rows, (std::vector<Strings>{{"1", "a"}, {"2", "b"}}));
    // The cells read before the cut are kept apart, so rows holds complete rows only.
    EXPECT_EQ(r.partialRow, (Strings{"3"}));
    // This is the announced count, 4 - 1 = 3, although just two rows were read. After an error it
    // can differ from rows.size().
    EXPECT_EQ(r.sheet.rowCount, 3);
}

TEST(SheetDecode, SheetCutInsideAStringReportsWhereTheStringStarts) {
    std::string bytes = EncodeSheetStrings({"2", "1", "id", "12345"});
    // "12345" takes one prefix byte and five text bytes. The whole is 2 + 2 + 3 + 6 = 13 bytes, so
    // the string starts at offset 7, and the error must give that offset rather than the cut at
    // 11.
    const std::size_t lastStart = bytes.size() - 6;  // prefix byte of "12345"
    bytes.resize(bytes.size() - 2);
    const auto r = DecodeSheet(bytes, "S");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, SheetErrorKind::Truncated);
    EXPECT_EQ(r.error->offset, lastStart);
    EXPECT_TRUE(r.sheet.rows.empty());
}

TEST(SheetDecode, MalformedFilesGiveTheirErrorKind) {
    struct Case {
        const char* what;
        std::string bytes;
        SheetErrorKind kind;
    };
    // Huge counts must fail by running out of data, not by reserving memory for them up front.
    // Rows without columns need their own check, because reading such a row uses no bytes and the
    // data would never run out. A prefix may have five bytes at most. 0x40 announces 64 bytes
    // where three follow, which is a plausible length and so Truncated, while the five-byte prefix
    // with all 32 bits set is BadLength.
    const std::vector<Case> cases = {
        {"empty file", "", SheetErrorKind::Truncated},
        {"row count not a number", EncodeSheetStrings({"two", "1", "id"}), SheetErrorKind::BadNumber},
        {"row count with a space", EncodeSheetStrings({" 2", "1", "id", "1"}), SheetErrorKind::BadNumber},
        {"row count beyond 32 bits", EncodeSheetStrings({"99999999999", "1", "id"}), SheetErrorKind::BadNumber},
        {"column count negative", EncodeSheetStrings({"1", "-1"}), SheetErrorKind::BadNumber},
        {"column count missing", EncodeSheetStrings({"1"}), SheetErrorKind::Truncated},
        {"rows but no columns", EncodeSheetStrings({"2000000000", "0"}), SheetErrorKind::BadNumber},
        {"header missing", EncodeSheetStrings({"1", "3", "id", "name"}), SheetErrorKind::Truncated},
        {"huge column count", EncodeSheetStrings({"1", "2147483647", "id"}), SheetErrorKind::Truncated},
        {"huge row count", EncodeSheetStrings({"2147483647", "1", "id", "1", "2"}), SheetErrorKind::Truncated},
        {"length prefix runs off the end", std::string("\x81\x82", 2), SheetErrorKind::Truncated},
        {"length prefix of six bytes", std::string("\x80\x80\x80\x80\x80\x01", 6), SheetErrorKind::BadLength},
        {"absurd length", std::string("\xff\xff\xff\xff\x0f", 5) + "x", SheetErrorKind::BadLength},
        {"length past the end", std::string("\x40", 1) + "abc", SheetErrorKind::Truncated},
        {"invalid UTF-8", EncodeSheetStrings({"2", "1", "id", "\xc3\x28"}), SheetErrorKind::BadText},
        {"bytes after the last row", EncodeSheetStrings({"2", "1", "id", "1", "junk"}), SheetErrorKind::TrailingData},
    };
    for (const auto& c : cases) {
        const auto r = DecodeSheet(c.bytes, "S");
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error->kind, c.kind) << c.what << ": " << r.error->Describe();
        EXPECT_FALSE(r.error->Describe().empty());
    }
}

TEST(SheetDecode, TrailingDataStillKeepsEveryRow) {
    // The count 3 covers the header and two rows, so "extra" is left over. The error is found
    // after the rows are complete and must not discard them.
    const auto r = DecodeSheet(EncodeSheetStrings({"3", "1", "id", "1", "2", "extra"}), "S");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->kind, SheetErrorKind::TrailingData);
    EXPECT_EQ(r.sheet.rows, (std::vector<Strings>{{"1"}, {"2"}}));
}

TEST(SheetDecode, EveryPrefixOfAValidFileDecodesWithoutOverreading) {
    // The 150-byte cell has a two-byte prefix, so some of the cuts fall inside a prefix as well as
    // inside text.
    const std::string bytes = EncodeSheet(MakeSheet({"id", "name"}, {{"1", "zebra"}, {"2", std::string(150, 'q')}}));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        // A copy of exactly n bytes, so any read past the end is caught by the sanitizers.
        const std::string cut = bytes.substr(0, n);
        const auto r = DecodeSheet(cut, "S");
        // The counts at the start announce the full content, so a shorter file always lacks
        // something.
        EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes";
        EXPECT_LE(r.sheet.rows.size(), 2u);
    }
    EXPECT_TRUE(DecodeSheet(bytes, "S").ok());
}

// The texts are the enumerator names with "Sheet" in front, for both kinds of error.
TEST(SheetDecode, ErrorKindsHaveStableNames) {
    EXPECT_STREQ(SheetErrorKindName(SheetErrorKind::Truncated), "SheetTruncated");
    EXPECT_STREQ(SheetErrorKindName(SheetErrorKind::BadNumber), "SheetBadNumber");
    EXPECT_STREQ(SheetErrorKindName(SheetErrorKind::TrailingData), "SheetTrailingData");
    EXPECT_STREQ(KeyedRowsErrorKindName(KeyedRowsErrorKind::NoKeyColumn), "SheetNoKeyColumn");
}

// --- Keyed rows ---------------------------------------------------------------------------------------

TEST(KeyedRows, RepeatedKeyKeepsTheFirstRowAndReadsTheRest) {
    const Sheet s = MakeSheet({"id", "name"}, {{"7", "first"}, {"7", "second"}, {"8", "after"}});
    const auto k = IndexRowsById(s);
    ASSERT_FALSE(k.error);
    // These are positions in rows, not ids: row 1 repeats the id 7 and is skipped, while row 2 is
    // still read.
    EXPECT_EQ(k.order, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(k.duplicateKeys, (Strings{"7"}));
}

TEST(KeyedRows, NoIdHeaderYieldsNoRows) {
    const auto k = IndexRowsById(MakeSheet({"key", "name"}, {{"1", "a"}}));
    EXPECT_EQ(k.error, KeyedRowsErrorKind::NoKeyColumn);
    EXPECT_TRUE(k.order.empty());
}

TEST(KeyedRows, RepeatedHeaderYieldsNoRows) {
    // A repeated header rejects the whole sheet even when it is not the id column.
    const auto k = IndexRowsById(MakeSheet({"id", "name", "name"}, {{"1", "a", "b"}}));
    EXPECT_EQ(k.error, KeyedRowsErrorKind::DuplicateHeader);
    EXPECT_TRUE(k.order.empty());
}

// A missing id column matters only when there are rows to index, so an empty sheet passes without
// one.
TEST(KeyedRows, SheetWithoutRowsNeverFails) {
    EXPECT_FALSE(IndexRowsById(MakeSheet({"name"}, {})).error);
}

TEST(KeyedRows, IdNeedNotBeTheFirstColumn) {
    // The key column is found by its header. Both rows have id 1, so the first is kept and the
    // second is noted as a repeat.
    const auto k = IndexRowsById(MakeSheet({"name", "id"}, {{"a", "1"}, {"b", "1"}}));
    EXPECT_EQ(k.order, (std::vector<std::size_t>{0}));
    EXPECT_EQ(k.duplicateKeys, (Strings{"1"}));
}

// --- Cell helpers -------------------------------------------------------------------------------------

TEST(CellHelpers, SplitCellSplitsOnCommaSemicolonAndSlash) {
    EXPECT_EQ(SplitCell("1,2;3/4"), (Strings{"1", "2", "3", "4"}));
    EXPECT_EQ(SplitCell("5"), (Strings{"5"}));
    // An empty cell gives one empty part, not an empty list, and neighbouring separators give an
    // empty part between them.
    EXPECT_EQ(SplitCell(""), (Strings{""}));
    EXPECT_EQ(SplitCell("a,,b"), (Strings{"a", "", "b"}));
}

TEST(CellHelpers, ParseInt32IsStrict) {
    EXPECT_EQ(ParseInt32("0"), 0);
    EXPECT_EQ(ParseInt32("-1"), -1);
    EXPECT_EQ(ParseInt32("2147483647"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
    // would not give an int.
    EXPECT_EQ(ParseInt32("-2147483648"), -2147483647 - 1);
    // The whole text must be a plain decimal number in range: no plus sign, spaces, fraction, hex
    // or exponent. 2147483648 is one above the largest value.
    for (const char* bad : {"", "-", "+1", " 1", "1 ", "1.0", "2147483648", "0x10", "1e3", "--1"}) {
        EXPECT_FALSE(ParseInt32(bad)) << '"' << bad << '"';
    }
}

TEST(CellHelpers, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("얼룩말 🦓"));
    // In order: a lone continuation byte, overlong forms of a slash in two and three bytes, a
    // surrogate, a code point above U+10FFFF, and a three-byte character missing its last byte.
    for (const char* bad : {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        EXPECT_FALSE(IsValidUtf8(bad));
    }
}

TEST(CellHelpers, SheetNamesAreSafeFileNames) {
    EXPECT_TRUE(IsValidSheetName("QuestList"));
    EXPECT_TRUE(IsValidSheetName("Stage_1"));
    // Refusing dots and slashes keeps a sheet name from pointing outside its folder when it is
    // used as a file name.
    for (const char* bad : {"", "../etc", "a/b", "a.b", "name with space", "é"}) {
        EXPECT_FALSE(IsValidSheetName(bad)) << bad;
    }
    EXPECT_FALSE(IsValidSheetName(std::string(65, 'a')));
}

TEST(SheetStruct, FindColumn) {
    const Sheet s = MakeSheet({"id", "name"}, {});
    EXPECT_EQ(s.FindColumn("name"), 1u);
    EXPECT_FALSE(s.FindColumn("theme"));
}
