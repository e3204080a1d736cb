#pragma once
// A recorded run: everything the simulation takes in from the tap that starts the run to the
// result, so that playing it again on the same game and content gives the same run. The run is
// the first one after the game came up (as the bot's runs and the server's checks are): the lobby
// it starts from is then fixed by the boot seed and the theme. The game is
// deterministic for a given seed, content, frame times and input, so these are all a replay holds:
// the seed the run's random generator starts from, the theme (and with it the character put on),
// the content version, each frame's real duration, and the input events delivered in each frame.
// The result the run claims (distance, coins, landings...) closes it.
//
// The binary form is compact (varints, runs of equal frame times) and described in
// docs/replay.md. Decoding checks every size against fixed limits, so a file from outside cannot
// make the reader allocate much or read past its end.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/UiInput.h"

namespace game {

struct ReplayEvent {
    std::uint32_t frame = 0;  // index of the frame (0 = the first frame of the run) it is delivered in
    engine::ui::UiEvent event;
};

// The run's outcome as the live game saw it.
struct ReplayResult {
    float distance = 0.0f;
    std::int32_t coins = 0;
    std::int32_t landings = 0;
    std::int32_t perfectLandings = 0;
    std::int32_t fevers = 0;
    std::vector<std::string> deaths;
};

struct Replay {
    static constexpr std::uint16_t kFormatVersion = 3;  // 1 and 2 are still read (no player, no ticket)
    // Fixed limits: a run is cut at 30 min of game time; nothing honest comes near the others.
    static constexpr std::uint32_t kMaxFrames = 30u * 60u * 60u * 2u;  // 30 min at up to 120 frames a second
    static constexpr std::uint32_t kMaxEvents = 1u << 20;
    static constexpr std::size_t kMaxText = 256;
    static constexpr std::size_t kMaxBytes = 8u << 20;

    std::uint32_t contentVersion = 0;
    // The random seed the game was started with: the lobby the run begins in is laid out from it,
    // so a replay is played again on a game freshly started with this seed.
    std::uint32_t bootSeed = 0;
    std::uint32_t seed = 0;  // the run's own seed, given to the generator just before the run
    std::int32_t theme = 0;
    // The account the run was played for: FNV-1a (64 bits) of its User_Code, 0 for none. A server
    // takes a replay only from the account it names.
    std::uint64_t player = 0;
    // The run ticket the server issued to the account as the run started (ZB_Replay/Run_Start); all
    // zero for none. It shapes nothing of the run, so it is written in once the server's answer has
    // come (SetTicketText). A server that verifies runs takes a replay only with an unused ticket of
    // the posting account.
    std::array<std::uint8_t, 16> ticket{};
    // Frames the game had run since it came up when the run's first frame began (0: not recorded).
    // The lobby keeps moving while it waits for the tap, so a run begins from the same lobby only
    // after as many frames of it: a player replays it after idling the lobby to this frame.
    std::uint64_t startFrame = 0;
    // How the game came up, where it shapes the lobby the run starts from (kLobby* bits).
    static constexpr std::uint8_t kLobbyNamedAtStart = 1;  // a new account: the nickname panel came first
    static constexpr std::uint8_t kLobbyBonusAtStart = 2;  // a login bonus was due: its panel came first
    std::uint8_t lobby = 0;
    std::vector<double> frameTimes;  // one per frame, seconds
    std::vector<ReplayEvent> events;  // in frame order
    ReplayResult result;

    // Game seconds the replay covers (the sum of its frame times).
    double seconds() const;
};

std::string EncodeReplay(const Replay& replay);
// Nullopt with a reason in `error` for anything malformed, truncated, too large, of another
// format version, or whose checksum does not match.
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string* error = nullptr);

// A version of the packaged content: a checksum over every file under `packageDir` (relative
// paths and bytes, in path order). Runs recorded with other content cannot be played again.
std::uint32_t ContentVersionOf(const std::string& packageDir);

// The player tag of an account's User_Code (see Replay::player).
std::uint64_t PlayerTagOf(std::string_view userCode);

// The replay's run ticket as the server writes it: 32 lowercase hexadecimal digits; empty for none.
std::string TicketText(const Replay& replay);
// Writes a ticket given as 32 hexadecimal digits into the replay; false, changing nothing, for any
// other text.
bool SetTicketText(Replay& replay, std::string_view hex);

}  // namespace game
