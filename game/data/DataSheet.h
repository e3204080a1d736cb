#pragma once
// One loaded sheet of the table store: its headers and its rows keyed by the "id" cell, in file
// order. Lookups that miss are logged as error lines and answered with none (nullopt / nullptr) or
// -1; they never stop the game.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
class Log;
}

namespace game {

// One row: header name -> cell text.
using DataRow = std::map<std::string, std::string, std::less<>>;

// Rows by key, enumerated in file order.
class DataTable {
public:
    using Entry = std::pair<std::string, DataRow>;

    // False (nothing added) when the key is already present.
    bool Add(std::string key, DataRow row);
    const DataRow* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear();

    std::vector<Entry>::const_iterator begin() const { return rows_.begin(); }
    std::vector<Entry>::const_iterator end() const { return rows_.end(); }

private:
    std::vector<Entry> rows_;
    std::unordered_map<std::string, std::size_t> index_;
};

class DataSheet {
public:
    // Errors go to `log` (the engine's log); a sheet without a log stays silent.
    explicit DataSheet(engine::Log* log = nullptr) : log_(log) {}

    std::string sheetName;
    int rowCount = 0;    // data rows announced by the file (N - 1)
    int columCount = 0;  // columns announced by the file (C)
    std::vector<std::string> headerList;
    DataTable dataTable;
    std::string compare;  // the raw cell text last read by GetFloat, GetInt32 or GetSplit

    // Reads a sheet file (the bytes of "Data/<name>"). A repeated key keeps the first row and logs
    // "Sheet:<name> has same key:<key>"; a short or malformed file keeps the rows read so far and logs
    // "<failure> caught and ignored. Using default values. <name>". Returns false on such a failure.
    bool Read(std::string_view bytes, std::string_view name);

    void SetLog(engine::Log* log) { log_ = log; }

    // The header at a position; nullptr (logged) past the end.
    const std::string* GetHeader(int index) const;
    void Clear();

    std::vector<std::string> GetKeys() const;
    int GetKeyCount() const { return static_cast<int>(dataTable.size()); }
    // Headers without the key column (positions 1 to C - 1).
    std::vector<std::string> GetHeaders() const;
    int GetHeaderCount() const;
    bool IsThereHeader(std::string_view header) const;

    const DataRow* GetRow(std::string_view id) const { return dataTable.Find(id); }

    // The cell; none when the id is unknown (silently) or the header is not in the row (logged).
    std::optional<std::string> GetValue(std::string_view id, std::string_view key) const;
    // The cell as a number: -1 when missing or not a number (logged).
    float GetFloat(std::string_view id, std::string_view key);
    int GetInt32(std::string_view id, std::string_view key);
    // The cell split at every ',', ';' and '/'; none when missing.
    std::optional<std::vector<std::string>> GetSplit(std::string_view id, std::string_view key);
    // True when compareKey equals the cell exactly.
    bool IsCompare(std::string_view id, std::string_view key, std::string_view compareKey) const;

    // Column by position i = header position i + 1 (the key column not counted); an index without a
    // column logs "Header index is bigger than headerList's count!!!!!!".
    std::optional<std::string> GetValue(std::string_view id, int index) const;
    float GetFloat(std::string_view id, int index);
    int GetInt32(std::string_view id, int index);
    std::optional<std::vector<std::string>> GetSplit(std::string_view id, int index);

    // The keys of the rows whose cell under `header` equals `value`, in table order.
    std::vector<std::string> FindAll(std::string_view header, std::string_view value) const;

    // The header name of position index + 1, or nullptr after the header-index error line.
    const std::string* HeaderAt(int index) const;

    // Shared texts of the error lines.
    static std::string NotInTableMessage(std::string_view sheet, std::string_view id, std::string_view key);
    static constexpr std::string_view kHeaderIndexMessage = "Header index is bigger than headerList's count!!!!!!";
    static constexpr std::string_view kCaughtText = " caught and ignored. Using default values. ";

private:
    void Error(const std::string& line) const;
    // The cell for a known id; logs the "is not in dataTable" line when the header is missing.
    const std::string* Cell(std::string_view id, std::string_view key) const;

    engine::Log* log_ = nullptr;
};

// Splits at every ',', ';' and '/'.
std::vector<std::string> SplitDataCell(std::string_view cell);
// Strict readers of a cell: a decimal 32-bit integer / a finite decimal number.
std::optional<int> ParseCellInt(std::string_view text);
std::optional<float> ParseCellFloat(std::string_view text);

}  // namespace game
