/*
 * Walks the index text one line at a time, cuts each data line into tab-separated cells and
 * registers a silent clip of the stated length.
 */
#include "game/shell/SoundIndex.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"

namespace game {

namespace {

// Longest clip accepted from the index (the music loops are well under this).
constexpr double kMaxClipSeconds = 3600.0;

// Returns the text before the first tab and moves `line` past that tab. Without a tab the whole
// rest is the cell and `line` becomes empty.
std::string_view NextCell(std::string_view& line) {
    const std::size_t tab = line.find('\t');
    std::string_view cell = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
    return cell;
}

}  // namespace

std::size_t RegisterSoundIndex(engine::ClipLibrary& clips, std::string_view indexText, engine::Log& log) {
    std::size_t count = 0;
    int lineNo = 0;
    bool header = true;
    while (!indexText.empty()) {
        const std::size_t nl = indexText.find('\n');
        std::string_view line = indexText.substr(0, nl);
        indexText = nl == std::string_view::npos ? std::string_view{} : indexText.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Blank and # lines are dropped before the header test, so they may stand above the
        // header; lineNo still counts them.
        if (line.empty() || line.front() == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        const std::string_view name = NextCell(line);
        const std::string_view secondsText = NextCell(line);
        double seconds = 0.0;
        const auto [end, ec] = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
        // The number must fill its whole cell: "2.5" passes, "2.5s" stops early and is rejected.
        if (name.empty() || ec != std::errc{} || end != secondsText.data() + secondsText.size() ||
            !std::isfinite(seconds) || seconds <= 0.0 || seconds > kMaxClipSeconds) {
            log.Error(std::string(kSoundIndexPath) + ":" + std::to_string(lineNo) + ": not a sound line");
            continue;
        }
        if (clips.Register(engine::AudioClip::Silent(std::string(name), seconds))) ++count;
    }
    return count;
}

}  // namespace game
