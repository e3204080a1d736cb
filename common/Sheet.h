// The binary sheet format shared by the content tools, the game and the server, and the TSV sources
// that sheets are compiled from.
//
// A sheet file is a sequence of strings, each written as a length prefix (an unsigned integer in 7-bit
// groups, least significant group first, high bit set while more prefix bytes follow) followed by that
// many bytes of UTF-8 text:
//   1. row count N (decimal text; counts the header row, so N - 1 data rows follow)
//   2. column count C (decimal text)
//   3. C header names
//   4. (N - 1) x C cells, row after row
// Nothing follows the last row.
//
// Decoding is bounded and never throws: a malformed file gives an error together with everything that
// was read before the fault (complete rows, plus the cells of a row that was cut short).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// ---------------------------------------------------------------------------------------------------
// Binary format
// ---------------------------------------------------------------------------------------------------

// Longest single string the decoder accepts (16 MiB); a longer prefix is reported as BadLength.
inline constexpr std::size_t kMaxSheetStringBytes = 16u * 1024u * 1024u;

enum class SheetErrorKind {
    Truncated,        // the data ends inside a length prefix, a string, or before every announced row
    BadLength,        // a length prefix longer than 5 bytes or above kMaxSheetStringBytes
    BadNumber,        // the row or column count is not a decimal 32-bit integer (or C is negative)
    BadText,          // a string is not valid UTF-8
    TrailingData,     // bytes follow the last announced row (every row was still read)
};

// Stable type name of the failure, used in diagnostics ("SheetTruncated", "SheetBadNumber", ...).
const char* SheetErrorKindName(SheetErrorKind kind);

struct SheetError {
    SheetErrorKind kind = SheetErrorKind::Truncated;
    std::size_t offset = 0;   // byte offset at which the fault was found
    std::string detail;       // human-readable explanation

    // "<kind name> at byte <offset>: <detail>"
    std::string Describe() const;
};

// One decoded sheet: the raw strings in their table shape. Cells are text.
struct Sheet {
    std::string name;                              // the sheet's name as given to the decoder
    int rowCount = 0;                              // data rows announced by the file (N - 1; may be <= 0)
    int columnCount = 0;                           // columns announced by the file (C)
    std::vector<std::string> headers;              // header names in column order (position 0 is the key)
    std::vector<std::vector<std::string>> rows;    // complete data rows in file order, each of C cells

    // Position of a header, or nullopt.
    std::optional<std::size_t> FindColumn(std::string_view header) const;
};

struct SheetDecodeResult {
    Sheet sheet;                            // everything read before the fault (or the whole sheet)
    std::vector<std::string> partialRow;    // cells of a row that was cut short (empty otherwise)
    std::optional<SheetError> error;        // set when the file is malformed

    bool ok() const { return !error.has_value(); }
};

// Decodes a sheet file. Never throws, never reads past `bytes`, allocates at most in proportion to
// the input size.
SheetDecodeResult DecodeSheet(std::string_view bytes, std::string_view sheetName);

// Encodes a sheet: N = rows.size() + 1 and C = headers.size(). Throws std::invalid_argument when a row
// does not have exactly C cells. rowCount/columnCount of the input are ignored.
std::string EncodeSheet(const Sheet& sheet);

// Low-level writers, also used to build deliberately malformed files in tests.
void AppendSheetString(std::string& out, std::string_view text);
std::string EncodeSheetStrings(const std::vector<std::string>& strings);

// Sequential, bounded reader over the strings of a sheet file.
class SheetReader {
public:
    explicit SheetReader(std::string_view bytes) : bytes_(bytes) {}

    // Reads the next string into `out`. On failure returns false, fills `error` and leaves the reader
    // where the fault was found.
    bool Next(std::string& out, SheetError& error);

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    std::size_t Offset() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------------
// Keyed rows: the reading rule of the table store (rows keyed by their "id" cell)
// ---------------------------------------------------------------------------------------------------

enum class KeyedRowsErrorKind {
    NoKeyColumn,      // there are rows but no header "id"
    DuplicateHeader,  // there are rows and a header name appears twice
};
const char* KeyedRowsErrorKindName(KeyedRowsErrorKind kind);  // "SheetNoKeyColumn", "SheetDuplicateHeader"

struct KeyedRows {
    std::vector<std::size_t> order;          // indexes into Sheet::rows of the kept rows, in file order
    std::vector<std::string> duplicateKeys;  // each repeated key, once per dropped row, in file order
    std::optional<KeyedRowsErrorKind> error; // the rows cannot be keyed at all (order is then empty)
};

// Applies the key rule: the cell under "id" is the row key; of rows sharing a key the first is kept.
// A sheet without rows never fails.
KeyedRows IndexRowsById(const Sheet& sheet);

// ---------------------------------------------------------------------------------------------------
// Cell helpers
// ---------------------------------------------------------------------------------------------------

// Splits a cell at every ',', ';' and '/' ("1,2;3/4" -> 1 2 3 4; "5" -> 5; "" -> one empty string).
std::vector<std::string> SplitCell(std::string_view cell);

// Strict decimal 32-bit integer: optional '-', then digits only; no spaces, no '+', no overflow.
std::optional<int32_t> ParseInt32(std::string_view text);

// True for a valid UTF-8 byte sequence (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Sheet names become file names ("Data/<name>"): 1 to 64 characters of [A-Za-z0-9_].
bool IsValidSheetName(std::string_view name);

// ---------------------------------------------------------------------------------------------------
// TSV sources
// ---------------------------------------------------------------------------------------------------

// A content error: names the file and the 1-based line (0 when the fault is not on one line).
class ContentError : public std::runtime_error {
public:
    ContentError(std::string file, int line, const std::string& message);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& message() const { return message_; }

private:
    std::string file_;
    int line_;
    std::string message_;
};

// A parsed TSV file. Lines end with "\n" or "\r\n". The first line that is neither blank nor a comment
// (first character '#') is the header row; every later such line is a row with exactly as many cells
// as there are headers. In cells, "\\t", "\\n" and "\\\\" stand for tab, newline and backslash; any
// other backslash sequence is an error. A UTF-8 byte-order mark at the start is skipped.
struct TsvTable {
    std::string file;                            // as given to the parser, used in errors
    std::vector<std::string> headers;
    int headerLine = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> rowLines;                   // 1-based source line of each row

    // Line of data row `row` (0-based), or 0 when out of range.
    int LineOfRow(std::size_t row) const;
};

// Throws ContentError naming `fileName` and the line: invalid UTF-8, no header row, an empty or
// repeated header, a row with too few or too many cells, a bad escape.
TsvTable ParseTsv(std::string_view text, std::string_view fileName);

// Reads and parses a file; a missing or unreadable file is a ContentError with line 0.
TsvTable ReadTsvFile(const std::string& path);

// The sheet made of a TSV table (rowCount = rows + 1, columnCount = headers).
Sheet SheetFromTsv(const TsvTable& table, std::string_view sheetName);

}  // namespace common
