/*
 * Converts sheets between their in-memory form, the length-prefixed binary format and TSV source
 * text. Binary data enters through DecodeSheet, which pulls strings one at a time from a
 * SheetReader and hands faults back in the result. TSV text goes through ParseTsv, which throws
 * ContentError at the first fault, and SheetFromTsv then gives a Sheet that EncodeSheet can write.
 * IndexRowsById works on a finished Sheet and picks the rows that survive the key rule.
 * IsValidUtf8 is the text check on both reading paths, and ParseInt32 reads the two counts of a
 * binary sheet.
 */
#include "common/Sheet.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace common {

// ---------------------------------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------------------------------

bool IsValidUtf8(std::string_view text) {
    // Bytes are read as unsigned char because plain char may be signed, which would make the
    // comparisons with 0x80 and above fail. Each pass of the loop consumes one whole code point,
    // so i stands on a lead byte at the top. Empty text is valid, and so is an embedded zero byte.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;  // continuation byte first, overlong 2-byte lead, or beyond U+10FFFF
        }
        // Written as a subtraction from n, which cannot wrap because i < n here. It also
        // guarantees that the continuation bytes read below exist.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0u) != 0x80u) return false;
            // Each continuation byte adds six bits. For E2 82 AC the lead gives 0x2, the next byte
            // makes it 0x82 and the last makes it 0x20AC.
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // The lead byte alone cannot rule out these cases. E0 80 80 decodes to 0, which needs
        // fewer bytes, and ED A0 80 decodes to the surrogate 0xD800.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        // F0 80 80 80 is an overlong form of 0, and F4 90 80 80 decodes to 0x110000, just past the
        // last code point.
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t start = 0;
    if (text[0] == '-') {
        if (text.size() == 1) return std::nullopt;
        start = 1;
    }
    // Checks the shape first, so from_chars is left with only the range to decide. Leading zeros
    // pass, so "007" gives 7 and "-0" gives 0.
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value outside 32 bits, such as "2147483648", sets ec and is refused rather than clamped.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Empty parts are kept and nothing is trimmed, so "1,,2" gives three parts with an empty middle
// one and "5," gives "5" and an empty string. The result therefore has one part more than the cell
// has separators.
std::vector<std::string> SplitCell(std::string_view cell) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == ',' || cell[i] == ';' || cell[i] == '/') {
            parts.emplace_back(cell.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.emplace_back(cell.substr(start));
    return parts;
}

bool IsValidSheetName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // Explicit ranges keep the test independent of the locale. Since '.' and '/' fail it, an
    // accepted name is a single path component.
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Binary format
// ---------------------------------------------------------------------------------------------------

const char* SheetErrorKindName(SheetErrorKind kind) {
    // With no default label, compilers can warn when a new enumerator lacks a name. The return
    // after the switch covers values outside the enumeration.
    switch (kind) {
        case SheetErrorKind::Truncated: return "SheetTruncated";
        case SheetErrorKind::BadLength: return "SheetBadLength";
        case SheetErrorKind::BadNumber: return "SheetBadNumber";
        case SheetErrorKind::BadText: return "SheetBadText";
        case SheetErrorKind::TrailingData: return "SheetTrailingData";
    }
    return "SheetError";
}

std::string SheetError::Describe() const {
    std::ostringstream os;
    os << SheetErrorKindName(kind) << " at byte " << offset << ": " << detail;
    return os.str();
}

std::optional<std::size_t> Sheet::FindColumn(std::string_view header) const {
    // Compares bytes exactly, so case matters. If a header is repeated, the first position is
    // returned.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (headers[i] == header) return i;
    }
    return std::nullopt;
}

// Works on the local position p and stores it in pos_ only after every check has passed. After a
// failure Offset() thus still gives the start of the bad string, the same offset the error
// carries, and out is unchanged.
bool SheetReader::Next(std::string& out, SheetError& error) {
    const std::size_t start = pos_;
    uint64_t length = 0;
    int shift = 0;
    std::size_t p = pos_;
    for (;;) {
        if (p >= bytes_.size()) {
            error = {SheetErrorKind::Truncated, start, "the data ends inside a length prefix"};
            // Separates data that stops cleanly between two strings from data that stops after
            // some prefix bytes.
            if (start == bytes_.size()) error.detail = "the data ends where a string was expected";
            return false;
        }
        const auto b = static_cast<unsigned char>(bytes_[p++]);
        // The reverse of AppendSheetString: the bytes AC 02 give 0x2C, then 2 << 7 = 256 is added,
        // for a length of 300.
        length |= static_cast<uint64_t>(b & 0x7Fu) << shift;
        if ((b & 0x80u) == 0) break;
        shift += 7;
        // Five bytes use the shifts 0, 7, 14, 21 and 28. A fifth byte with its high bit set brings
        // the shift to 35 and ends the loop, so the value stays within 35 bits and the shift is
        // always valid for uint64_t.
        if (shift >= 35) {
            error = {SheetErrorKind::BadLength, start, "a length prefix longer than 5 bytes"};
            return false;
        }
    }
    // Tested before the remaining size, so an oversized length is reported as BadLength even when
    // it also runs past the data.
    if (length > kMaxSheetStringBytes) {
        error = {SheetErrorKind::BadLength, start,
                 "a string of " + std::to_string(length) + " bytes is longer than allowed"};
        return false;
    }
    // p is at most bytes_.size() here, so the subtraction cannot wrap. It also keeps the unchecked
    // length out of any addition to p.
    if (length > bytes_.size() - p) {
        error = {SheetErrorKind::Truncated, start,
                 "a string of " + std::to_string(length) + " bytes runs past the end of the data (" +
                     std::to_string(bytes_.size() - p) + " left)"};
        return false;
    }
    const std::string_view text = bytes_.substr(p, static_cast<std::size_t>(length));
    if (!IsValidUtf8(text)) {
        error = {SheetErrorKind::BadText, start, "a string is not valid UTF-8"};
        return false;
    }
    out.assign(text);
    pos_ = p + static_cast<std::size_t>(length);
    return true;
}

// Writes the length seven bits at a time, lowest group first. For 300 the low group is 0x2C,
// written as 0xAC because more follows, then 0x02. The do-while makes an empty string write one
// zero byte, which the reader needs to find it.
void AppendSheetString(std::string& out, std::string_view text) {
    uint64_t length = text.size();
    do {
        unsigned char b = static_cast<unsigned char>(length & 0x7Fu);
        length >>= 7;
        if (length != 0) b |= 0x80u;
        out.push_back(static_cast<char>(b));
    } while (length != 0);
    out.append(text);
}

std::string EncodeSheetStrings(const std::vector<std::string>& strings) {
    std::string out;
    for (const auto& s : strings) AppendSheetString(out, s);
    return out;
}

std::string EncodeSheet(const Sheet& sheet) {
    const std::size_t columns = sheet.headers.size();
    // The row count is written as rows.size() + 1 and must fit the 32-bit integer that DecodeSheet
    // parses, so 2147483646 data rows is the most accepted. Columns need no such extra one, hence
    // >= for rows and > for columns.
    if (sheet.rows.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
        columns > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::invalid_argument("sheet " + sheet.name + " is too large to encode");
    }
    // The format has no row markers: the reader finds row ends by counting cells. One row of the
    // wrong length would shift all the cells after it, so the shape is checked before any output
    // is built.
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        if (sheet.rows[r].size() != columns) {
            throw std::invalid_argument("sheet " + sheet.name + ": row " + std::to_string(r) + " has " +
                                        std::to_string(sheet.rows[r].size()) + " cells, expected " +
                                        std::to_string(columns));
        }
    }
    std::string out;
    // A sheet with the header "id" and one row "7" is the strings "2", "1", "id", "7", or the
    // bytes 01 32 01 31 02 69 64 01 37.
    AppendSheetString(out, std::to_string(sheet.rows.size() + 1));
    AppendSheetString(out, std::to_string(columns));
    for (const auto& h : sheet.headers) AppendSheetString(out, h);
    for (const auto& row : sheet.rows) {
        for (const auto& cell : row) AppendSheetString(out, cell);
    }
    return out;
}

SheetDecodeResult DecodeSheet(std::string_view bytes, std::string_view sheetName) {
    SheetDecodeResult result;
    Sheet& sheet = result.sheet;
    sheet.name = std::string(sheetName);
    SheetReader reader(bytes);
    SheetError error;
    std::string text;

    // Returns a copy of result as filled so far, which is how callers get the headers and rows
    // read before the fault. Whatever should survive must therefore be stored in result before
    // this is called.
    auto fail = [&](SheetError e) {
        result.error = std::move(e);
        return result;
    };

    // Row count.
    std::size_t at = reader.Offset();
    // The offset was taken before reading, so a count that is readable text but no number is
    // reported at its own start and not at the string after it.
    if (!reader.Next(text, error)) return fail(error);
    const auto rows = ParseInt32(text);
    if (!rows) return fail({SheetErrorKind::BadNumber, at, "the row count \"" + text + "\" is not a number"});
    // The count includes the header row; computed in 64 bits so INT32_MIN cannot overflow.
    const int64_t dataRows = static_cast<int64_t>(*rows) - 1;
    // Row counts of 1, 0 and -5 give 0, -1 and -6, none of which enters the row loop. Only
    // INT32_MIN needs the clamp, as one less does not fit an int.
    sheet.rowCount = static_cast<int>(std::max<int64_t>(dataRows, std::numeric_limits<int>::min()));

    // Column count.
    at = reader.Offset();
    if (!reader.Next(text, error)) return fail(error);
    const auto columns = ParseInt32(text);
    if (!columns || *columns < 0) {
        return fail({SheetErrorKind::BadNumber, at, "the column count \"" + text + "\" is not a number of columns"});
    }
    sheet.columnCount = *columns;
    const auto columnCount = static_cast<std::size_t>(*columns);
    // Rows without cells take no bytes, so a sheet of data rows and no columns could announce any
    // number of them; such a sheet has no key column either, so it is refused.
    if (columnCount == 0 && dataRows > 0) {
        return fail({SheetErrorKind::BadNumber, at, "a sheet with data rows has no columns"});
    }

    // Headers. Every string takes at least one byte, so a count beyond the remaining bytes is cut short
    // without reserving memory for it.
    if (columnCount <= reader.Remaining()) sheet.headers.reserve(columnCount);
    for (std::size_t c = 0; c < columnCount; ++c) {
        if (!reader.Next(text, error)) return fail(error);
        sheet.headers.push_back(text);
    }

    // Rows.
    for (int64_t r = 0; r < dataRows; ++r) {
        std::vector<std::string> row;
        if (columnCount <= reader.Remaining()) row.reserve(columnCount);
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (!reader.Next(text, error)) {
                // Keeps the cells read before the fault. The row is not added to sheet.rows, so
                // the rows there all have exactly columnCount cells. If the data ends between two
                // rows, partialRow is empty and the message names cell 1.
                result.partialRow = std::move(row);
                error.detail += " (row " + std::to_string(r + 1) + " of " + std::to_string(dataRows) +
                                ", cell " + std::to_string(c + 1) + " of " + std::to_string(columnCount) + ")";
                return fail(error);
            }
            row.push_back(text);
        }
        sheet.rows.push_back(std::move(row));
    }

    // Reached only when all the announced rows were read, so the sheet returned with this error is
    // complete.
    if (!reader.AtEnd()) {
        return fail({SheetErrorKind::TrailingData, reader.Offset(),
                     std::to_string(reader.Remaining()) + " bytes follow the last row"});
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Keyed rows
// ---------------------------------------------------------------------------------------------------

const char* KeyedRowsErrorKindName(KeyedRowsErrorKind kind) {
    switch (kind) {
        case KeyedRowsErrorKind::NoKeyColumn: return "SheetNoKeyColumn";
        case KeyedRowsErrorKind::DuplicateHeader: return "SheetDuplicateHeader";
    }
    return "SheetError";
}

// Keys are compared as text, so "1" and "01" are different rows. The "id" column may stand at any
// position. With the keys 7, 8, 7, 7 the order is 0, 1 and duplicateKeys holds 7 twice. On an
// error both lists stay empty.
KeyedRows IndexRowsById(const Sheet& sheet) {
    KeyedRows keyed;
    if (sheet.rows.empty()) return keyed;
    // The views in this set and in seenKeys point into the sheet's own strings, so they hold only
    // while the sheet is unchanged.
    std::set<std::string_view> seenHeaders;
    for (const auto& h : sheet.headers) {
        if (!seenHeaders.insert(h).second) {
            keyed.error = KeyedRowsErrorKind::DuplicateHeader;
            return keyed;
        }
    }
    const auto key = sheet.FindColumn("id");
    if (!key) {
        keyed.error = KeyedRowsErrorKind::NoKeyColumn;
        return keyed;
    }
    std::set<std::string_view> seenKeys;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        // The index is not checked: each row must have as many cells as there are headers, as
        // DecodeSheet ensures for the rows it returns.
        const std::string& k = sheet.rows[r][*key];
        if (seenKeys.insert(k).second) {
            keyed.order.push_back(r);
        } else {
            keyed.duplicateKeys.push_back(k);
        }
    }
    return keyed;
}

// ---------------------------------------------------------------------------------------------------
// TSV sources
// ---------------------------------------------------------------------------------------------------

namespace {

std::string WithLocation(const std::string& file, int line, const std::string& message) {
    if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
    return file + ": " + message;
}

// Runs after the line has been split at real tabs, so a tab produced by an escape stays inside its
// cell. The column is 0-based here and reported from 1.
std::string Unescape(std::string_view cell, const std::string& file, int line, std::size_t column) {
    std::string out;
    out.reserve(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= cell.size()) {
            throw ContentError(file, line, "cell " + std::to_string(column + 1) + " ends with a lone backslash");
        }
        const char e = cell[++i];
        switch (e) {
            case 't': out.push_back('\t'); break;
            case 'n': out.push_back('\n'); break;
            case '\\': out.push_back('\\'); break;
            default:
                throw ContentError(file, line, std::string("cell ") + std::to_string(column + 1) +
                                                   " has an unknown escape \"\\" + e + "\"");
        }
    }
    return out;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    // Runs one step past the last character so that the final cell is stored too. An empty line
    // would give one empty cell, and two tabs in a row enclose an empty cell. The cells are views
    // into the line.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
            cells.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return cells;
}

}  // namespace

ContentError::ContentError(std::string file, int line, const std::string& message)
    : std::runtime_error(WithLocation(file, line, message)), file_(std::move(file)), line_(line), message_(message) {}

int TsvTable::LineOfRow(std::size_t row) const { return row < rowLines.size() ? rowLines[row] : 0; }

// Stops at the first fault. Blank lines and comments are skipped but still counted, so line
// numbers match what an editor shows.
TsvTable ParseTsv(std::string_view text, std::string_view fileName) {
    TsvTable table;
    table.file = std::string(fileName);
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    int lineNo = 0;
    std::size_t pos = 0;
    bool haveHeader = false;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A newline at the very end leaves pos at text.size(), so it does not start another, empty
        // line.
        pos = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNo;
        // Takes off one carriage return only. Any other left in the line is an error below, which
        // also catches files with bare CR line ends.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!IsValidUtf8(line)) throw ContentError(table.file, lineNo, "the line is not valid UTF-8");
        if (line.find('\r') != std::string_view::npos) {
            throw ContentError(table.file, lineNo, "a carriage return inside the line");
        }
        // This comes after the text checks, so comments must be valid UTF-8 as well. It applies to
        // data rows too: a row whose first cell begins with '#' is skipped. A line of spaces is
        // not blank and counts as a row.
        if (line.empty() || line[0] == '#') continue;

        const auto raw = SplitTabs(line);
        if (!haveHeader) {
            std::set<std::string> seen;
            for (std::size_t c = 0; c < raw.size(); ++c) {
                std::string h = Unescape(raw[c], table.file, lineNo, c);
                if (h.empty()) throw ContentError(table.file, lineNo, "header " + std::to_string(c + 1) + " is empty");
                // Compares names after unescaping, so two spellings of the same header still
                // collide.
                if (!seen.insert(h).second) {
                    throw ContentError(table.file, lineNo, "header \"" + h + "\" appears twice");
                }
                table.headers.push_back(std::move(h));
            }
            table.headerLine = lineNo;
            haveHeader = true;
            continue;
        }
        if (raw.size() != table.headers.size()) {
            throw ContentError(table.file, lineNo,
                               "the row has " + std::to_string(raw.size()) + " cells, the header has " +
                                   std::to_string(table.headers.size()));
        }
        std::vector<std::string> row;
        row.reserve(raw.size());
        for (std::size_t c = 0; c < raw.size(); ++c) row.push_back(Unescape(raw[c], table.file, lineNo, c));
        table.rows.push_back(std::move(row));
        // Kept in step with rows, one entry for each, so that LineOfRow can index by row.
        table.rowLines.push_back(lineNo);
    }
    // lineNo is the last line read, or 0 for empty text, in which case the message names the file
    // alone.
    if (!haveHeader) throw ContentError(table.file, lineNo, "no header row");
    return table;
}

TsvTable ReadTsvFile(const std::string& path) {
    // Binary mode leaves line ends untouched, so ParseTsv handles "\r\n" itself on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError(path, 0, "cannot open the file");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw ContentError(path, 0, "cannot read the file");
    // An empty file gives empty text and so ends in the missing-header error. The temporary string
    // lives until ParseTsv returns, and the table holds its own copies.
    return ParseTsv(buffer.str(), path);
}

Sheet SheetFromTsv(const TsvTable& table, std::string_view sheetName) {
    Sheet sheet;
    sheet.name = std::string(sheetName);
    sheet.headers = table.headers;
    sheet.rows = table.rows;
    // Counts data rows alone, as DecodeSheet does for a sheet with a header row. EncodeSheet
    // ignores both counts and uses the vectors.
    sheet.rowCount = static_cast<int>(table.rows.size());
    sheet.columnCount = static_cast<int>(table.headers.size());
    return sheet;
}

}  // namespace common
