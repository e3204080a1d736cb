#pragma once
// The packaged sound list "Sounds/index.tsv" (a header row, then "name<TAB>seconds<TAB>loop" a
// line). Without a real mixer the game plays the sounds as silent clips of their true lengths, so
// headless runs see every clip start and end as it would be heard.
#include <cstddef>
#include <string_view>

namespace engine {
class ClipLibrary;
class Log;
}  // namespace engine

namespace game {

inline constexpr std::string_view kSoundIndexPath = "Sounds/index.tsv";

// Registers a silent clip per line; a bad line is logged and skipped. Returns the clips registered.
std::size_t RegisterSoundIndex(engine::ClipLibrary& clips, std::string_view indexText, engine::Log& log);

}  // namespace game
