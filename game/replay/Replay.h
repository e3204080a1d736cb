#pragma once
// A recorded run: everything the simulation took in, so that playing it again on the same game and
// content gives the same run. The game is deterministic for a given boot seed, content,
// preferences, frame times and input, so these are what a replay holds; the result the run claims
// (distance, coins, landings...) closes it.
//
// A run starts from the lobby the game is in at its tap, and that lobby is the whole world as the
// runs before it left it: where the strip's pieces lie (laid ahead from where the last run ended),
// which coins and bushes are out, the herd in the pool, the generator's state. So a replay (from
// format 4 on) holds the session from the game's first frame: the frames and input before the run
// re-create its start exactly, and `startFrame` says where the run itself begins. The account
// state the run read (the character and effect put on, the account's flags) is written out as
// well, so a server can hold it against its record of the account.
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
    // Index of the frame it is delivered in: 0 is the first recorded frame (the game's first frame
    // from format 3 on, the run's first frame before).
    std::uint32_t frame = 0;
    engine::ui::UiEvent event;
    enum class Kind : std::uint8_t {
        Input,      // `event`, delivered in the frame's input step
        Seed,       // the random generator seeded with `value` before the frame (the bot's runs)
        Character,  // character `value` put on directly before the frame (the bot's theme)
        ClockJump,  // the device clock jumps by `value` nanoseconds before the frame (it had fallen
                    // behind the real one, or the real one was set otherwise)
        Reply,      // the reply to request `value` (0: the game's first) is handed over in the frame
    };
    Kind kind = Kind::Input;
    std::int64_t value = 0;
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
    static constexpr std::uint16_t kFormatVersion = 5;  // 1 to 4 are still read (1 to 3: a run alone, no session before it)
    // Fixed limits: a run is cut at 30 min of game time; nothing honest comes near the others.
    static constexpr std::uint32_t kMaxFrames = 30u * 60u * 60u * 2u;  // 30 min at up to 120 frames a second
    static constexpr std::uint32_t kMaxEvents = 1u << 20;
    static constexpr std::size_t kMaxText = 256;
    static constexpr std::size_t kMaxBytes = 8u << 20;
    // The largest replay a server takes (its base64 form fits a request); a longer session's runs
    // are kept on the device but not posted.
    static constexpr std::size_t kMaxPostedBytes = 360u * 1024u;
    static constexpr std::size_t kMaxPrefs = 16u << 10;  // the preferences' JSON text

    // The format version the replay was read from (EncodeReplay writes the current one).
    std::uint16_t format = kFormatVersion;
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
    // From format 3 on the replay holds those frames (it starts at the game's first frame) and this
    // is the index of the run's first frame in `frameTimes`; in format 2 the replay starts with the
    // run, and a player idles a freshly started game to this frame first.
    std::uint64_t startFrame = 0;
    // Format 3 and later: the frames are the session from the game's first frame.
    bool session = false;
    // The preferences as the game came up (a JSON object of integers, numbers and texts; format 3).
    std::string prefs;
    // The account state the run read (format 3): the character and effect put on when it began
    // (-1: unknown) and the account's flags (kAccount* bits).
    std::int32_t character = -1;
    std::int32_t effect = -1;
    static constexpr std::uint8_t kAccountNoAds = 1;         // ads removed
    static constexpr std::uint8_t kAccountFreeContinue = 2;  // the continue needs no ad
    static constexpr std::uint8_t kAccountDoubleGold = 4;    // coins count double
    std::uint8_t account = 0;
    // The end of the timed gold buff the run read as it began, in whole seconds since 1970 on the
    // account's (server's) clock as the server wrote it; 0: none (format 5).
    std::int64_t goldBuffEnd = 0;
    // The device's clock (UTC) as the session's first frame began, in nanoseconds since 1970; the
    // clock then moves with the frame times and the ClockJump events; 0: not recorded (format 5).
    std::int64_t startTime = 0;
    // How the game came up, where it shapes the lobby the run starts from (kLobby* bits).
    static constexpr std::uint8_t kLobbyNamedAtStart = 1;  // a new account: the nickname panel came first
    static constexpr std::uint8_t kLobbyBonusAtStart = 2;  // a login bonus was due: its panel came first
    std::uint8_t lobby = 0;
    std::vector<double> frameTimes;  // one per frame, seconds
    std::vector<ReplayEvent> events;  // in frame order
    ReplayResult result;

    // Game seconds the replay covers (the sum of its frame times).
    double seconds() const;
    // Game seconds of the run itself (the frames from `startFrame` on in a session replay).
    double runSeconds() const;
    // The device clock as the run's first frame began: `startTime` moved on by the frames before
    // it and the clock's jumps up to it; nullopt when the replay holds no start time.
    std::optional<std::int64_t> runStartTime() const;
    // For each request the game made, the frame its reply was handed over in (kNotAnswered: not
    // within the recording), from the Reply events.
    static constexpr std::uint32_t kNotAnswered = 0xFFFFFFFFu;
    std::vector<std::uint32_t> replyFrames() const;
};

// The current format; `version` 4 writes a session as format 4 did, without what came later (the
// start time, the gold buff, the clock's jumps and the replies' frames).
std::string EncodeReplay(const Replay& replay, std::uint16_t version = Replay::kFormatVersion);
// Nullopt with a reason in `error` for anything malformed, truncated, too large, of another
// format version, or whose checksum does not match.
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string* error = nullptr);

// A version of the packaged content: a checksum over every file under `packageDir` (relative
// paths and bytes, in path order). Runs recorded with other content cannot be played again.
// Worked out once per folder and process: later calls list the folder and give the kept version
// while every file has the same path, size, modification time and file number (thread-safe).
std::uint32_t ContentVersionOf(const std::string& packageDir);

// The player tag of an account's User_Code (see Replay::player).
std::uint64_t PlayerTagOf(std::string_view userCode);

// The replay's run ticket as the server writes it: 32 lowercase hexadecimal digits; empty for none.
std::string TicketText(const Replay& replay);
// Writes a ticket given as 32 hexadecimal digits into the replay; false, changing nothing, for any
// other text.
bool SetTicketText(Replay& replay, std::string_view hex);
// An encoded replay with the ticket written in, encoded again; nullopt when the bytes are not a
// replay or the ticket is not 32 hexadecimal digits (the networking manager's ticket writer).
std::optional<std::string> WithTicketText(const std::string& bytes, const std::string& hex);

}  // namespace game
