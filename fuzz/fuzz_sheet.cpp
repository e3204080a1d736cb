// libFuzzer target for the sheet decoder: any byte string must decode without crashing, without reading
// out of bounds, and consistently with what the decoder reports.
#include "common/Sheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const common::SheetDecodeResult result = common::DecodeSheet(bytes, "Fuzz");
    const common::Sheet& sheet = result.sheet;

    // Every kept row is complete.
    for (const auto& row : sheet.rows) {
        if (row.size() != sheet.headers.size()) std::abort();
    }
    if (result.ok()) {
        // A sheet that decodes cleanly encodes back to the same bytes only when its counts were written
        // canonically; in any case re-encoding and decoding again must give the same table.
        const std::string again = common::EncodeSheet(sheet);
        const auto second = common::DecodeSheet(again, "Fuzz");
        if (!second.ok() || second.sheet.headers != sheet.headers || second.sheet.rows != sheet.rows) std::abort();
    } else {
        if (result.error->offset > size) std::abort();
        (void)result.error->Describe();
    }
    const auto keyed = common::IndexRowsById(sheet);
    if (keyed.order.size() + keyed.duplicateKeys.size() != (keyed.error ? 0 : sheet.rows.size())) std::abort();
    return 0;
}
