/*
 * Writes the bytes to a sibling ".tmp" file and then renames it over the target, so the old
 * content stays in place until the new content is complete.
 */
#include "common/Files.h"

#include <fstream>

namespace common {

namespace fs = std::filesystem;

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, std::string& error) {
    std::error_code ec;
    // A bare file name has no parent, and there is no folder to create.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            error = "cannot create " + path.parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes buffered data, so the check below also catches errors that appear only
        // then.
        out.close();
        if (!out) {
            error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        error = "cannot rename " + temp.string() + " to " + path.string() + ": " + ec.message();
        // The message is built first because this call overwrites ec.
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace common
