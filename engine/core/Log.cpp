/*
 * Keeps text and levels in two vectors that must grow, shrink and clear together, so one index
 * fits both.
 */
#include "engine/core/Log.h"

namespace engine {

void Log::Write(LogLevel level, std::string_view line) {
    if (maxLines_ != 0 && lines_.size() >= maxLines_) {
        // Makes room for the new line too: with 5 held and a limit lowered to 3, drop is 3,
        // leaving 2 plus the new one.
        const std::size_t drop = lines_.size() - maxLines_ + 1;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        levels_.erase(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    lines_.emplace_back(line);
    levels_.push_back(level);
    if (sink_ != nullptr) {
        const char* prefix = level == LogLevel::Error ? "[E] " : level == LogLevel::Warning ? "[W] " : "";
        // The precision bounds the read, since a string_view need not end in a null.
        std::fprintf(sink_, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
        std::fflush(sink_);
    }
}

bool Log::Contains(std::string_view needle) const {
    for (const auto& l : lines_) {
        if (l.find(needle) != std::string::npos) return true;
    }
    return false;
}

void Log::Clear() {
    lines_.clear();
    levels_.clear();
}

}  // namespace engine
