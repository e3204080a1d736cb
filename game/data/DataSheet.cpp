/*
 * Reads one sheet from its bytes into rows keyed by their "id" cell and answers typed lookups on
 * them. Reading goes strictly front to back: row count, column count, headers, then cells row by
 * row, each row being stored once it is complete. Lookups by position are first turned into a
 * header name and then take the same path as lookups by name. Faults go to the sheet's log if it
 * has one, and the caller gets nullopt, a null pointer or -1.
 */
#include "game/data/DataSheet.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/Sheet.h"
#include "engine/core/Log.h"

namespace game {

// ---- DataTable -------------------------------------------------------------------------------------

bool DataTable::Add(std::string key, DataRow row) {
    // The first row with a key wins; a later one is refused and the table stays as it was.
    if (index_.find(key) != index_.end()) return false;
    // index_ holds the row's position, so it is taken before the row is appended. The key is
    // copied here because the next line moves it away.
    index_.emplace(key, rows_.size());
    rows_.emplace_back(std::move(key), std::move(row));
    return true;
}

const DataRow* DataTable::Find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &rows_[it->second].second;
}

void DataTable::clear() {
    // Both go together: positions left in index_ would point at rows that no longer exist.
    rows_.clear();
    index_.clear();
}

// ---- cell helpers ----------------------------------------------------------------------------------

std::vector<std::string> SplitDataCell(std::string_view cell) { return common::SplitCell(cell); }

std::optional<int> ParseCellInt(std::string_view text) {
    const auto v = common::ParseInt32(text);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<float> ParseCellFloat(std::string_view text) {
    if (text.empty()) return std::nullopt;
    float value = 0.0f;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole cell must be one finite number. "1.5" passes, while "1.5x" leaves text over and "
    // 1.5" fails on the blank; "inf" and "nan" are parsed but refused by the last test.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

// ---- reading ---------------------------------------------------------------------------------------

bool DataSheet::Read(std::string_view bytes, std::string_view name) {
    // Set first so that every message below can name the sheet. Headers and rows are appended to
    // what is there, so a sheet that has been used before needs Clear() first.
    sheetName = std::string(name);
    common::SheetReader reader(bytes);
    common::SheetError error;
    std::string text;
    const char* failure = nullptr;

    // Fetches the next text and records the reader's error as `failure`, which the loops below
    // test after they break.
    auto next = [&](std::string& out) {
        if (reader.Next(out, error)) return true;
        failure = common::SheetErrorKindName(error.kind);
        return false;
    };

    // Runs once; the loop only gives each fault a `break` to the common exit. Example: 3, 2, id,
    // txt_id, 1, a, 2, b means two data rows of two columns, stored under keys "1" and "2".
    do {
        if (!next(text)) break;
        const auto rows = ParseCellInt(text);
        if (!rows) {
            failure = "SheetBadNumber";
            break;
        }
        // N counts the header row (the lowest N stays at the lowest count instead of wrapping).
        rowCount = *rows == std::numeric_limits<int>::min() ? *rows : *rows - 1;
        if (!next(text)) break;
        const auto cols = ParseCellInt(text);
        if (!cols) {
            failure = "SheetBadNumber";
            break;
        }
        columCount = *cols;
        for (int c = 0; c < columCount; ++c) {
            if (!next(text)) break;
            headerList.push_back(text);
        }
        // The break above leaves only the header loop, so the fault has to be tested again here;
        // the row loop does the same.
        if (failure != nullptr) break;

        for (int r = 0; r < rowCount; ++r) {
            DataRow row;
            for (int c = 0; c < columCount; ++c) {
                if (!next(text)) break;
                // A row holds one cell per header name, so a repeated header shows up at the first
                // data row.
                if (!row.emplace(headerList[static_cast<std::size_t>(c)], text).second) {
                    failure = "SheetDuplicateHeader";
                    break;
                }
            }
            if (failure != nullptr) break;
            auto id = row.find("id");
            if (id == row.end()) {
                failure = "SheetNoKeyColumn";
                break;
            }
            // Copied out, because the row that owns this text is moved into the table next.
            std::string key = id->second;
            if (!dataTable.Add(key, std::move(row))) {
                // A repeated key is reported but does not fail the read: the earlier row stays and
                // reading goes on.
                Error("Sheet:" + sheetName + " has same key:" + key);
            }
        }
    } while (false);

    if (failure != nullptr) {
        Error(std::string(failure) + std::string(kCaughtText) + sheetName);
        // Rows stored before the fault stay in the table.
        return false;
    }
    return true;
}

// ---- lookups ---------------------------------------------------------------------------------------

void DataSheet::Error(const std::string& line) const {
    if (log_ != nullptr) log_->Error(line);
}

std::string DataSheet::NotInTableMessage(std::string_view sheet, std::string_view id, std::string_view key) {
    return "Sheet:[" + std::string(sheet) + "] id:[" + std::string(id) + "] or key:[" + std::string(key) +
           "] is not in dataTable..";
}

const std::string* DataSheet::GetHeader(int index) const {
    // Counts from the first header, unlike HeaderAt(), which starts one further on.
    if (index < 0 || static_cast<std::size_t>(index) >= headerList.size()) {
        Error(std::string(kHeaderIndexMessage));
        return nullptr;
    }
    return &headerList[static_cast<std::size_t>(index)];
}

const std::string* DataSheet::HeaderAt(int index) const {
    // Position index + 1: -1 addresses the key column, C - 2 the last column.
    const long long position = static_cast<long long>(index) + 1;
    if (position < 0 || position >= static_cast<long long>(headerList.size())) {
        Error(std::string(kHeaderIndexMessage));
        return nullptr;
    }
    return &headerList[static_cast<std::size_t>(position)];
}

void DataSheet::Clear() {
    sheetName.clear();
    rowCount = 0;
    columCount = 0;
    headerList.clear();
    dataTable.clear();
    compare.clear();
}

std::vector<std::string> DataSheet::GetKeys() const {
    std::vector<std::string> keys;
    keys.reserve(dataTable.size());
    for (const auto& [key, row] : dataTable) keys.push_back(key);
    return keys;
}

std::vector<std::string> DataSheet::GetHeaders() const {
    if (headerList.size() <= 1) return {};
    // The first header is left out, so entry i of this list is the column that HeaderAt(i)
    // returns.
    return std::vector<std::string>(headerList.begin() + 1, headerList.end());
}

int DataSheet::GetHeaderCount() const { return headerList.empty() ? 0 : static_cast<int>(headerList.size()) - 1; }

bool DataSheet::IsThereHeader(std::string_view header) const {
    // Searches the full list, including the first header that GetHeaders() leaves out.
    for (const auto& h : headerList) {
        if (h == header) return true;
    }
    return false;
}

const std::string* DataSheet::Cell(std::string_view id, std::string_view key) const {
    const DataRow* row = dataTable.Find(id);
    if (row != nullptr) {
        auto it = row->find(key);
        if (it != row->end()) return &it->second;
    }
    // One message covers both a missing row and a missing column.
    Error(NotInTableMessage(sheetName, id, key));
    return nullptr;
}

std::optional<std::string> DataSheet::GetValue(std::string_view id, std::string_view key) const {
    // Tested first so that a missing id stays quiet; only a missing column reaches the message in
    // Cell().
    if (!dataTable.Contains(id)) return std::nullopt;
    const std::string* cell = Cell(id, key);
    if (cell == nullptr) return std::nullopt;
    return *cell;
}

float DataSheet::GetFloat(std::string_view id, std::string_view key) {
    const std::string* cell = Cell(id, key);
    if (cell == nullptr) return -1.0f;
    // `compare` keeps the text of the last cell read this way, set before parsing so that it also
    // holds text that turns out not to be a number. A missing cell leaves it unchanged.
    compare = *cell;
    const auto v = ParseCellFloat(*cell);
    if (!v) {
        Error("Sheet:[" + sheetName + "] id:[" + std::string(id) + "] key:[" + std::string(key) +
              "] is not a number: " + *cell);
        return -1.0f;
    }
    return *v;
}

int DataSheet::GetInt32(std::string_view id, std::string_view key) {
    const std::string* cell = Cell(id, key);
    if (cell == nullptr) return -1;
    compare = *cell;
    const auto v = ParseCellInt(*cell);
    if (!v) {
        Error("Sheet:[" + sheetName + "] id:[" + std::string(id) + "] key:[" + std::string(key) +
              "] is not a whole number: " + *cell);
        // The same -1 as for a missing cell; only the log line tells the two apart.
        return -1;
    }
    return *v;
}

std::optional<std::vector<std::string>> DataSheet::GetSplit(std::string_view id, std::string_view key) {
    const std::string* cell = Cell(id, key);
    if (cell == nullptr) return std::nullopt;
    compare = *cell;
    return SplitDataCell(*cell);
}

bool DataSheet::IsCompare(std::string_view id, std::string_view key, std::string_view compareKey) const {
    const std::string* cell = Cell(id, key);
    // Compares the exact text, so "1" and "01" differ. A missing cell is logged and counts as no
    // match.
    return cell != nullptr && *cell == compareKey;
}

std::optional<std::string> DataSheet::GetValue(std::string_view id, int index) const {
    const std::string* header = HeaderAt(index);
    // HeaderAt() has already logged the bad position.
    if (header == nullptr) return std::nullopt;
    return GetValue(id, *header);
}

float DataSheet::GetFloat(std::string_view id, int index) {
    const std::string* header = HeaderAt(index);
    if (header == nullptr) return -1.0f;
    return GetFloat(id, std::string_view(*header));
}

int DataSheet::GetInt32(std::string_view id, int index) {
    const std::string* header = HeaderAt(index);
    if (header == nullptr) return -1;
    return GetInt32(id, std::string_view(*header));
}

std::optional<std::vector<std::string>> DataSheet::GetSplit(std::string_view id, int index) {
    const std::string* header = HeaderAt(index);
    if (header == nullptr) return std::nullopt;
    return GetSplit(id, std::string_view(*header));
}

std::vector<std::string> DataSheet::FindAll(std::string_view header, std::string_view value) const {
    std::vector<std::string> keys;
    for (const auto& [key, row] : dataTable) {
        auto it = row.find(header);
        // Rows are matched by exact text. An unknown header matches nothing and gives an empty
        // list without a log line.
        if (it != row.end() && it->second == value) keys.push_back(key);
    }
    return keys;
}

}  // namespace game
