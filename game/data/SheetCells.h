#pragma once
// Reads a sheet cell by cell for the catalogues that build their own records from a sheet (the
// characters, the tail effects, the quests) instead of going through the table store.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace game {

class SheetCells {
public:
    // Called before the first cell of data row `row` (0-based): append a blank record.
    using BeginRow = std::function<void(int row)>;
    // Stores one cell; false when the text cannot be taken (e.g. not a number): reading stops there.
    using TakeCell = std::function<bool(int row, int column, const std::string& text)>;

    // Walks the strings: row count N, column count C, C headers (read, not used), then N - 1 rows of C
    // cells. Returns the failure's type name ("SheetTruncated", "SheetBadNumber", "CellFormatError",
    // ...) when the data is short or malformed; everything taken before the fault stays taken.
    static std::optional<std::string> Read(std::string_view bytes, const BeginRow& beginRow, const TakeCell& take);

    // Loads the packaged "Data/<sheetName>" and reads it. On failure logs
    // "<failure> caught and ignored. Using default values. <sheetName>" and returns false; a missing
    // resource is the failure "SheetMissing".
    static bool Load(engine::Engine& engine, std::string_view sheetName, const BeginRow& beginRow,
                     const TakeCell& take);
};

}  // namespace game
