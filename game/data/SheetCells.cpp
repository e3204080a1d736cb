/*
 * Streams a sheet's strings to two callbacks without building a table. Load fetches the packaged
 * bytes, passes them to Read and turns a failure name into one error line. Read takes the two
 * counts, skips the headers, then announces each data row before handing over its cells from left
 * to right.
 */
#include "game/data/SheetCells.h"

#include "common/Sheet.h"
#include "common/Tables.h"
#include "engine/core/Engine.h"
#include "engine/platform/Resources.h"
#include "game/data/DataSheet.h"

namespace game {

std::optional<std::string> SheetCells::Read(std::string_view bytes, const BeginRow& beginRow, const TakeCell& take) {
    common::SheetReader reader(bytes);
    common::SheetError error;
    std::string text;
    if (!reader.Next(text, error)) return common::SheetErrorKindName(error.kind);
    const auto rows = ParseCellInt(text);
    if (!rows) return std::string("SheetBadNumber");
    if (!reader.Next(text, error)) return common::SheetErrorKindName(error.kind);
    const auto cols = ParseCellInt(text);
    if (!cols) return std::string("SheetBadNumber");
    for (int c = 0; c < *cols; ++c) {
        if (!reader.Next(text, error)) return common::SheetErrorKindName(error.kind);
    }
    // The announced count includes the header row, so 4 means 3 data rows. The wider type keeps
    // the subtraction from overflowing at the lowest int; a count of 1 or less gives no rows and
    // still succeeds.
    const long long dataRows = static_cast<long long>(*rows) - 1;
    // Rows without cells would make blank records out of nothing (as many as the count says).
    if (dataRows > 0 && *cols <= 0) return std::string("SheetNoColumns");
    for (long long r = 0; r < dataRows; ++r) {
        const int row = static_cast<int>(r);
        // The record exists before its cells are read, so a failure midway leaves a partly filled
        // last record with the caller.
        beginRow(row);
        for (int c = 0; c < *cols; ++c) {
            if (!reader.Next(text, error)) return common::SheetErrorKindName(error.kind);
            if (!take(row, c, text)) return std::string("CellFormatError");
        }
    }
    return std::nullopt;
}

bool SheetCells::Load(engine::Engine& engine, std::string_view sheetName, const BeginRow& beginRow,
                      const TakeCell& take) {
    const std::string path = std::string(common::kSheetDir) + "/" + std::string(sheetName);
    engine::Resources* resources = engine.TryService<engine::Resources>();
    const auto bytes = resources != nullptr ? resources->LoadBytes(path) : std::nullopt;
    std::optional<std::string> failure;
    if (!bytes) {
        failure = "SheetMissing";
    } else {
        failure = Read(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), beginRow, take);
    }
    if (failure) {
        engine.log().Error(*failure + std::string(DataSheet::kCaughtText) + std::string(sheetName));
        return false;
    }
    return true;
}

}  // namespace game
