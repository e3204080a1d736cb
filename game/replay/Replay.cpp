/*
 * Converts replays to bytes and back, reads and sets their ticket as hex text, derives times from
 * their frames, and computes a version number from a game package's files. EncodeReplay and
 * DecodeReplay mirror each other through Writer and Reader: a change to the field order or a
 * version test in one needs the same change in the other. Decoding verifies the frame around the
 * data first, then bounds sizes before allocating for them. The package part stands apart from the
 * format and keeps the only state shared between calls, a cache guarded by a mutex.
 */
#include "game/replay/Replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <sys/stat.h>

namespace game {

namespace {

constexpr char kMagic[4] = {'H', 'H', 'R', 'P'};

// FNV-1a, 32 bits: a checksum against damage, not a signature.
std::uint32_t Fnv(std::string_view bytes, std::uint32_t h = 2166136261u) {
    // Continues from h, so hashing parts in turn equals hashing them joined, and an empty part
    // leaves h unchanged. HashPackage chains its calls this way.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// The highest answer an ad event may hold (AdAnswer::VideoFinished).
constexpr std::int64_t kLastAdAnswer = 4;

// The numeric values are written to replays, Press as 0 up to Ad as 14. DecodeReplay also compares
// them by size to tell which tags a version knows, so a new tag goes at the end and existing ones
// keep their places.
enum class Tag : std::uint8_t {
    Press, Release, Drag, Move, Tap, KeyDown, Click, Text, Type, Compose, Seed, Character, ClockJump, Reply, Ad
};

// Appends values to a growing byte string. Fixed-width integers go out low byte first by shifting,
// so the result does not depend on the machine's byte order.
class Writer {
public:
    void Byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
    void U16(std::uint16_t v) {
        Byte(static_cast<std::uint8_t>(v));
        Byte(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Seven bits per byte, lowest first, with the top bit set while more bytes follow. 300 becomes
    // AC 02: its low seven bits are 2C, plus 80 for "more", then 300 >> 7 = 2. Values below 128
    // take one byte, the largest take ten.
    void Var(std::uint64_t v) {
        while (v >= 0x80) {
            Byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        Byte(static_cast<std::uint8_t>(v));
    }
    // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
    // become 0, 1, 2, 3. A plain cast would make -1 a ten-byte value.
    void SVar(std::int64_t v) { Var((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
    // Floats travel as their bit patterns, so a decoded value is exactly the one encoded, with no
    // rounding through text.
    void F32(float f) { U32(std::bit_cast<std::uint32_t>(f)); }
    void F64(double d) { U64(std::bit_cast<std::uint64_t>(d)); }
    void Text(const std::string& s) {
        Var(s.size());
        out_.append(s);
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote. A read past the end yields zero and sets failed_, which is not cleared
// again, so a caller can read several values and test failed() once before using them.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool failed() const { return failed_; }
    std::size_t left() const { return in_.size() - pos_; }
    std::uint8_t Byte() {
        if (pos_ >= in_.size()) {
            failed_ = true;
            return 0;
        }
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint16_t U16() {
        // The low byte is read in its own statement because the operands of | have no fixed
        // evaluation order.
        const std::uint16_t lo = Byte();
        return static_cast<std::uint16_t>(lo | (Byte() << 8));
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }
    std::uint64_t U64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return v;
    }
    // Stops after ten bytes (shifts 0 to 63): a number that still claims to continue is a failure,
    // which also keeps every shift below 64. Running out of input ends the loop too, because the
    // zero from Byte() has no continuation bit.
    std::uint64_t Var() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = Byte();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        failed_ = true;
        return 0;
    }
    std::int64_t SVar() {
        const std::uint64_t v = Var();
        // Undoes the folding: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }
    bool Text(std::string& out) {
        const std::uint64_t n = Var();
        // The length is tested against the limit and the bytes left before anything is copied. An
        // earlier failure also ends here, so out is not filled from a meaningless length.
        if (failed_ || n > Replay::kMaxText || n > left()) return failed_ = true, false;
        out.assign(in_.substr(pos_, n));
        pos_ += n;
        return true;
    }

private:
    std::string_view in_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Maps by name and not by casting, so the order of the UI event types can change without altering
// the bytes of a replay.
Tag TagOf(engine::ui::UiEvent::Type t) {
    using T = engine::ui::UiEvent::Type;
    switch (t) {
        case T::Press: return Tag::Press;
        case T::Release: return Tag::Release;
        case T::Drag: return Tag::Drag;
        case T::Move: return Tag::Move;
        case T::Tap: return Tag::Tap;
        case T::KeyDown: return Tag::KeyDown;
        case T::Click: return Tag::Click;
        case T::Text: return Tag::Text;
        case T::Type: return Tag::Type;
        case T::Compose: return Tag::Compose;
    }
    return Tag::Release;
}

// Lets callers pass no error string. In DecodeReplay the result is ignored, so each call there
// needs its own return of nullopt after it.
bool Fail(std::string* error, std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
}

}  // namespace

// FNV-1a in 64 bits: the same code gives the same tag on every machine. Changing a constant would
// break the match with tags already stored in replays.
std::uint64_t PlayerTagOf(std::string_view userCode) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : userCode) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string TicketText(const Replay& replay) {
    static constexpr char kHex[] = "0123456789abcdef";
    bool any = false;
    // Sixteen zero bytes stand for "no ticket", so they give an empty text and not 32 zeros.
    for (std::uint8_t b : replay.ticket) any = any || b != 0;
    if (!any) return {};
    std::string out;
    for (std::uint8_t b : replay.ticket) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

// Builds the ticket in a local array and assigns it only after the last digit, so a bad text
// leaves the replay as it was. Upper and lower case digits are both taken, while TicketText writes
// lower case.
bool SetTicketText(Replay& replay, std::string_view hex) {
    std::array<std::uint8_t, 16> t{};
    if (hex.size() != 2 * t.size()) return false;
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return false;
        // An even position is the high half of a byte, an odd one the low half: "3f" first gives
        // 30, then 30 | 0F = 3F.
        t[i / 2] = static_cast<std::uint8_t>(t[i / 2] | (i % 2 ? v : v << 4));
    }
    replay.ticket = t;
    return true;
}

// The ticket lies under the checksum, so it cannot be patched into the bytes: the replay is
// decoded, changed and encoded again. Passing its own format keeps a session replay at the version
// it came in; formats 1 and 2 have no place for a ticket and come out as 3.
std::optional<std::string> WithTicketText(const std::string& bytes, const std::string& hex) {
    std::optional<Replay> replay = DecodeReplay(bytes);
    if (!replay || !SetTicketText(*replay, hex)) return std::nullopt;
    return EncodeReplay(*replay, replay->format);
}

double Replay::seconds() const {
    double s = 0.0;
    for (double t : frameTimes) s += t;
    return s;
}

// Start time plus the frames before the run plus the clock jumps up to and including the start
// frame. With startFrame 2, two frames of 0.25 s and a jump of 1,000,000,000 ns in frame 2, the
// result is startTime + 1,500,000,000. A start time of 0 means that none was recorded.
std::optional<std::int64_t> Replay::runStartTime() const {
    if (startTime == 0) return std::nullopt;
    const std::size_t until = session ? static_cast<std::size_t>(std::min<std::uint64_t>(startFrame, frameTimes.size())) : 0;
    // As the device clock counts: whole nanoseconds of each frame's time (its ticks are finer).
    double seconds = 0.0;
    for (std::size_t i = 0; i < until; ++i) seconds += frameTimes[i];
    // The sum is rounded once, at the end; rounding each frame would let the errors add up over a
    // long session.
    std::int64_t t = startTime + static_cast<std::int64_t>(std::llround(seconds * 1e9));
    for (const ReplayEvent& e : events) {
        // Stopping at the first later event relies on the events being in frame order, as
        // EncodeReplay's deltas do.
        if (e.frame > until) break;
        if (e.kind == ReplayEvent::Kind::ClockJump) t += e.value;
    }
    return t;
}

// The index in the result is the request's number. Replies to request 0 in frame 10 and request 2
// in frame 30 give {10, kNotAnswered, 30}; another reply to request 0 in frame 40 changes the
// first entry to 40.
std::vector<std::uint32_t> Replay::replyFrames() const {
    std::vector<std::uint32_t> frames;
    for (const ReplayEvent& e : events) {
        if (e.kind != ReplayEvent::Kind::Reply) continue;
        const auto index = static_cast<std::size_t>(e.value);
        if (index >= frames.size()) frames.resize(index + 1, kNotAnswered);
        // A request sent again (its reply asked for it) is answered in the frame of its last reply.
        frames[index] = frames[index] == kNotAnswered ? e.frame : std::max(frames[index], e.frame);
    }
    return frames;
}

// Counts from the start frame in a session replay and over all frames otherwise. The clamp makes a
// start frame past the end give 0 instead of reading outside the array.
double Replay::runSeconds() const {
    double s = 0.0;
    const std::size_t from = session ? static_cast<std::size_t>(std::min<std::uint64_t>(startFrame, frameTimes.size())) : 0;
    for (std::size_t i = from; i < frameTimes.size(); ++i) s += frameTimes[i];
    return s;
}

// Writes magic, version, header, frame times, events, result and checksum, in that order. A
// session replay asked for as version 2 is raised to 4, the first version with room for the
// session's fields.
std::string EncodeReplay(const Replay& r, std::uint16_t asVersion) {
    Writer w;
    for (char c : kMagic) w.Byte(static_cast<std::uint8_t>(c));
    // A replay of a run alone (no session before it) keeps format 3, which means just that.
    const std::uint16_t version = r.session ? std::clamp<std::uint16_t>(asVersion, 4, Replay::kFormatVersion) : 3;
    w.U16(version);
    w.U32(r.contentVersion);
    w.Var(r.bootSeed);
    w.Var(r.seed);
    w.SVar(r.theme);
    w.U64(r.player);
    for (std::uint8_t b : r.ticket) w.Byte(b);
    w.Var(r.startFrame);
    w.Byte(r.lobby);
    if (version >= 4) {
        w.SVar(r.character);
        w.SVar(r.effect);
        w.Byte(r.account);
        // Written as a length and raw bytes like Text, but DecodeReplay reads it by hand because
        // its limit is kMaxPrefs, not kMaxText.
        w.Var(r.prefs.size());
        w.bytes().append(r.prefs);
    }
    if (version >= 5) {
        w.SVar(r.startTime);
        w.SVar(r.goldBuffEnd);
    }
    // Frame times as runs of equal values (a fixed-step run is one run).
    w.Var(r.frameTimes.size());
    std::vector<std::pair<std::uint64_t, double>> runs;
    for (double t : r.frameTimes) {
        // Bits are compared, not values, so 0.0 and -0.0 stay apart and decoding restores each
        // time exactly. The times a, a, a, b, a become three runs: (3, a), (1, b), (1, a).
        if (!runs.empty() && std::bit_cast<std::uint64_t>(runs.back().second) == std::bit_cast<std::uint64_t>(t)) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, t);
        }
    }
    w.Var(runs.size());
    for (const auto& [count, t] : runs) {
        w.Var(count);
        w.F64(t);
    }
    // Drops the kinds that the chosen version cannot express: ad answers before 6, clock jumps and
    // replies before 5. The count and the loop below must use this same test, or a decoder would
    // look for the wrong number of events.
    const auto written = [version](const ReplayEvent& e) {
        if (e.kind == ReplayEvent::Kind::Ad) return version >= 6;
        return version >= 5 || (e.kind != ReplayEvent::Kind::ClockJump && e.kind != ReplayEvent::Kind::Reply);
    };
    w.Var(static_cast<std::uint64_t>(std::count_if(r.events.begin(), r.events.end(), written)));
    std::uint32_t frame = 0;
    for (const ReplayEvent& e : r.events) {
        if (!written(e)) continue;
        // Frames are stored as the distance from the last written event: 5, 5, 9 become 5, 0, 4.
        // The subtraction is unsigned, so events must be in frame order. A dropped event does not
        // move frame, so the next distance spans it.
        w.Var(e.frame - frame);
        frame = e.frame;
        if (e.kind == ReplayEvent::Kind::Seed) {
            w.Byte(static_cast<std::uint8_t>(Tag::Seed));
            w.U32(static_cast<std::uint32_t>(e.value));
            continue;
        }
        if (e.kind == ReplayEvent::Kind::Character) {
            w.Byte(static_cast<std::uint8_t>(Tag::Character));
            w.SVar(e.value);
            continue;
        }
        if (e.kind == ReplayEvent::Kind::ClockJump) {
            w.Byte(static_cast<std::uint8_t>(Tag::ClockJump));
            w.SVar(e.value);
            continue;
        }
        if (e.kind == ReplayEvent::Kind::Reply) {
            w.Byte(static_cast<std::uint8_t>(Tag::Reply));
            w.Var(static_cast<std::uint64_t>(e.value));
            continue;
        }
        if (e.kind == ReplayEvent::Kind::Ad) {
            w.Byte(static_cast<std::uint8_t>(Tag::Ad));
            w.Byte(static_cast<std::uint8_t>(e.value));
            continue;
        }
        const Tag tag = TagOf(e.event.type);
        w.Byte(static_cast<std::uint8_t>(tag));
        // The payload for each kind of input. DecodeReplay must read the same values in the same
        // order, since nothing in the bytes says how long an event is.
        switch (tag) {
            case Tag::Press:
            case Tag::Drag:
            case Tag::Move:
            case Tag::Tap:
                w.F32(e.event.point.x);
                w.F32(e.event.point.y);
                break;
            case Tag::KeyDown:
                w.Byte(static_cast<std::uint8_t>(e.event.key));
                break;
            case Tag::Click:
                w.Text(e.event.name);
                break;
            case Tag::Text:
                w.Text(e.event.name);
                w.Text(e.event.value);
                break;
            case Tag::Type:
            case Tag::Compose:
                w.Text(e.event.value);
                break;
            // Release has no payload. The other tags here were handled above and cannot come from
            // TagOf; they are listed to keep the switch complete.
            case Tag::Release:
            case Tag::Seed:
            case Tag::Character:
            case Tag::ClockJump:
            case Tag::Reply:
            case Tag::Ad:
                break;
        }
    }
    w.F32(r.result.distance);
    w.SVar(r.result.coins);
    w.SVar(r.result.landings);
    w.SVar(r.result.perfectLandings);
    w.SVar(r.result.fevers);
    w.Var(r.result.deaths.size());
    for (const std::string& d : r.result.deaths) w.Text(d);
    // Covers every byte so far, magic included; the hash is computed before U32 appends its own
    // four bytes.
    w.U32(Fnv(w.bytes()));
    // bytes() returns a reference, so without the move the whole replay would be copied.
    return std::move(w.bytes());
}

// Returns a replay only when every check passes; otherwise nullopt, with the reason in error if
// one was given. The order matters: total size, magic and checksum come before any field is
// interpreted.
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string* error) {
    if (bytes.size() > Replay::kMaxBytes) {
        Fail(error, "the replay is larger than " + std::to_string(Replay::kMaxBytes) + " bytes");
        return std::nullopt;
    }
    // Ten bytes is the least that holds magic, version and checksum. The length test must come
    // first: it keeps memcmp inside the data and the size - 4 below from wrapping.
    if (bytes.size() < 4 + 2 + 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        Fail(error, "not a replay (no HHRP header)");
        return std::nullopt;
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    Reader check(bytes.substr(bytes.size() - 4));
    // Tested before the fields so that damage is reported as damage and not as some odd value. A
    // matching sum does not prove the values sensible, which is why range checks follow.
    if (check.U32() != Fnv(body)) {
        Fail(error, "the replay is damaged (checksum mismatch)");
        return std::nullopt;
    }
    Reader in(body.substr(4));
    Replay r;
    const std::uint16_t version = in.U16();
    if (version < 1 || version > Replay::kFormatVersion) {
        Fail(error, "replay format version " + std::to_string(version) + " is not supported (this game reads " +
                        std::to_string(Replay::kFormatVersion) + ")");
        return std::nullopt;
    }
    r.contentVersion = in.U32();
    // Seeds and theme are held at full width until the range check below: narrowing first would
    // turn an oversized seed into a different, acceptable one.
    const std::uint64_t bootSeed = in.Var();
    const std::uint64_t seed = in.Var();
    const std::int64_t theme = in.SVar();
    // Player, start frame and lobby flags exist from version 2 and the ticket from version 3. The
    // ticket lies between player and start frame, so these reads cannot be regrouped by version.
    const std::uint64_t player = version >= 2 ? in.U64() : 0;
    if (version >= 3)
        for (std::uint8_t& b : r.ticket) b = in.Byte();
    const std::uint64_t startFrame = version >= 2 ? in.Var() : 0;
    const std::uint8_t lobby = version >= 2 ? in.Byte() : 0;
    if (version >= 4) {
        const std::int64_t character = in.SVar();
        const std::int64_t effect = in.SVar();
        r.account = in.Byte();
        const std::uint64_t prefsSize = in.Var();
        // Unknown account bits are refused, and -1 is the lowest character or effect accepted. The
        // preference size is bounded before the resize, so a short input cannot ask for a huge
        // buffer.
        if (in.failed() || character < -1 || character > 0xFFFF || effect < -1 || effect > 0xFFFF ||
            (r.account & ~(Replay::kAccountNoAds | Replay::kAccountFreeContinue | Replay::kAccountDoubleGold)) != 0 ||
            prefsSize > Replay::kMaxPrefs || prefsSize > in.left()) {
            Fail(error, "malformed replay header (account or preferences)");
            return std::nullopt;
        }
        r.character = static_cast<std::int32_t>(character);
        r.effect = static_cast<std::int32_t>(effect);
        r.prefs.resize(prefsSize);
        for (char& c : r.prefs) c = static_cast<char>(in.Byte());
        // Set from version 4 on; EncodeReplay uses it to choose between format 3 and the session
        // formats.
        r.session = true;
    }
    if (version >= 5) {
        r.startTime = in.SVar();
        r.goldBuffEnd = in.SVar();
        if (in.failed() || r.startTime < 0 || r.goldBuffEnd < 0) {
            Fail(error, "malformed replay header (start time or gold buff)");
            return std::nullopt;
        }
    }
    // Kept so that WithTicketText can write the replay back in the version it was read from.
    r.format = version;
    const std::uint64_t frames = in.Var();
    if (in.failed() || bootSeed > 0xFFFFFFFFu || seed > 0xFFFFFFFFu || theme < 1 || theme > 4) {
        Fail(error, "malformed replay header");
        return std::nullopt;
    }
    if (frames > Replay::kMaxFrames) {
        Fail(error, "the replay is too long (" + std::to_string(frames) + " frames; at most " +
                        std::to_string(Replay::kMaxFrames) + ")");
        return std::nullopt;
    }
    r.bootSeed = static_cast<std::uint32_t>(bootSeed);
    r.seed = static_cast<std::uint32_t>(seed);
    r.theme = static_cast<std::int32_t>(theme);
    r.player = player;
    r.startFrame = startFrame;
    r.lobby = lobby;
    // The start frame is an index, so with 100 frames the last one accepted is 99. A session
    // replay with no frames is refused here too.
    if (r.session && startFrame >= frames) {
        Fail(error, "malformed replay header (the run starts after the last frame)");
        return std::nullopt;
    }
    if ((lobby & ~(Replay::kLobbyNamedAtStart | Replay::kLobbyBonusAtStart)) != 0) {
        Fail(error, "malformed replay header (unknown lobby flags)");
        return std::nullopt;
    }
    const std::uint64_t runs = in.Var();
    // Each run covers at least one frame, so there cannot be more runs than frames.
    if (in.failed() || runs > frames) {
        Fail(error, "malformed frame times");
        return std::nullopt;
    }
    // A few bytes can stand for a great many equal frames, so the input's size does not bound this
    // memory; the kMaxFrames test above does.
    r.frameTimes.reserve(frames);
    for (std::uint64_t i = 0; i < runs; ++i) {
        const std::uint64_t count = in.Var();
        // The count is compared with the frames still missing, which cannot overflow as adding it
        // could: with 5 frames and 3 read, at most 2 pass. The time test is a negated "in range"
        // so that NaN, for which every comparison is false, is refused.
        const double t = in.F64();
        // A frame lasts between 0 and 1/3 s (what the desktop caps a measured frame at).
        if (in.failed() || count == 0 || count > frames - r.frameTimes.size() || !(t >= 0.0 && t <= 1.0 / 3.0)) {
            Fail(error, "malformed frame times");
            return std::nullopt;
        }
        r.frameTimes.insert(r.frameTimes.end(), count, t);
    }
    // The loop stops runs from going over the frame count; this catches those that fall short.
    if (r.frameTimes.size() != frames) {
        Fail(error, "the frame times do not cover the frames");
        return std::nullopt;
    }
    const std::uint64_t events = in.Var();
    // An event takes at least two bytes, its distance and its tag, so a count above the bytes left
    // is false. Testing it here also bounds the reserve below.
    if (in.failed() || events > Replay::kMaxEvents || events > in.left()) {
        Fail(error, "malformed or too many input events");
        return std::nullopt;
    }
    r.events.reserve(events);
    std::uint64_t frame = 0;
    for (std::uint64_t i = 0; i < events; ++i) {
        ReplayEvent e;
        // The delta is checked before it is added: a huge one must not wrap round to an earlier frame.
        const std::uint64_t delta = in.Var();
        const std::uint8_t tag = in.Byte();
        // The highest tag each version knows: 14 for version 6, 13 for 5, 11 for 4 and 9 before
        // that. A later tag in an older replay is refused instead of being read with a payload
        // that version did not have.
        const auto lastTag =
            static_cast<std::uint8_t>(version >= 6   ? Tag::Ad
                                      : version >= 5 ? Tag::Reply
                                      : version >= 4 ? Tag::Character
                                                     : Tag::Compose);
        // Keeps the event's frame below the frame count: with 100 frames and the last event in
        // frame 90, a distance of 9 gives 99 and passes, 10 is refused. The difference stays
        // positive once an event has passed; with no frames at all, any event fails.
        if (in.failed() || delta >= frames - frame || tag > lastTag) {
            Fail(error, "malformed input event " + std::to_string(i));
            return std::nullopt;
        }
        frame += delta;
        e.frame = static_cast<std::uint32_t>(frame);
        if (static_cast<Tag>(tag) == Tag::Seed || static_cast<Tag>(tag) == Tag::Character) {
            const bool seeds = static_cast<Tag>(tag) == Tag::Seed;
            e.kind = seeds ? ReplayEvent::Kind::Seed : ReplayEvent::Kind::Character;
            // A seed is four unsigned bytes and cannot come out negative, so the range test below
            // applies to characters alone.
            e.value = seeds ? static_cast<std::int64_t>(in.U32()) : in.SVar();
            if (in.failed() || (!seeds && (e.value < 0 || e.value > 0xFFFF))) {
                Fail(error, "malformed input event " + std::to_string(i));
                return std::nullopt;
            }
            r.events.push_back(std::move(e));
            continue;
        }
        if (static_cast<Tag>(tag) == Tag::Ad) {
            e.kind = ReplayEvent::Kind::Ad;
            e.value = in.Byte();
            if (in.failed() || e.value > kLastAdAnswer) {
                Fail(error, "malformed input event " + std::to_string(i));
                return std::nullopt;
            }
            r.events.push_back(std::move(e));
            continue;
        }
        if (static_cast<Tag>(tag) == Tag::ClockJump || static_cast<Tag>(tag) == Tag::Reply) {
            const bool jump = static_cast<Tag>(tag) == Tag::ClockJump;
            e.kind = jump ? ReplayEvent::Kind::ClockJump : ReplayEvent::Kind::Reply;
            if (jump) {
                e.value = in.SVar();
            } else {
                const std::uint64_t index = in.Var();
                // An index that is too large becomes -1, which the shared test below refuses. The
                // limit also bounds the array that replyFrames sizes by the largest index.
                e.value = index < Replay::kMaxEvents ? static_cast<std::int64_t>(index) : -1;
            }
            // A jump of more than a year, or a request beyond what a session can make, is no run's.
            constexpr std::int64_t kYear = 366LL * 24 * 3600 * 1'000'000'000LL;
            if (in.failed() || (jump && (e.value > kYear || e.value < -kYear)) || (!jump && e.value < 0)) {
                Fail(error, "malformed input event " + std::to_string(i));
                return std::nullopt;
            }
            r.events.push_back(std::move(e));
            continue;
        }
        using T = engine::ui::UiEvent::Type;
        // The reverse of TagOf. The tag's range was checked above, so the cast gives a declared
        // tag; the next switch reads the payload that belongs to it.
        switch (static_cast<Tag>(tag)) {
            case Tag::Press: e.event.type = T::Press; break;
            case Tag::Release: e.event.type = T::Release; break;
            case Tag::Drag: e.event.type = T::Drag; break;
            case Tag::Move: e.event.type = T::Move; break;
            case Tag::Tap: e.event.type = T::Tap; break;
            case Tag::KeyDown: e.event.type = T::KeyDown; break;
            case Tag::Click: e.event.type = T::Click; break;
            case Tag::Text: e.event.type = T::Text; break;
            case Tag::Type: e.event.type = T::Type; break;
            case Tag::Compose: e.event.type = T::Compose; break;
            case Tag::Seed:
            case Tag::Character:
            case Tag::ClockJump:
            case Tag::Reply:
            case Tag::Ad: break;
        }
        switch (static_cast<Tag>(tag)) {
            case Tag::Press:
            case Tag::Drag:
            case Tag::Move:
            case Tag::Tap:
                e.event.point.x = in.F32();
                e.event.point.y = in.F32();
                // Any bit pattern can arrive as a float, so infinities and NaN are stopped here,
                // before the replayed input reaches code that compares positions.
                if (!std::isfinite(e.event.point.x) || !std::isfinite(e.event.point.y)) {
                    Fail(error, "input event " + std::to_string(i) + " has a point that is not a number");
                    return std::nullopt;
                }
                break;
            case Tag::KeyDown: {
                const std::uint8_t key = in.Byte();
                if (key > static_cast<std::uint8_t>(engine::ui::Key::End)) {
                    Fail(error, "input event " + std::to_string(i) + " has an unknown key");
                    return std::nullopt;
                }
                e.event.key = static_cast<engine::ui::Key>(key);
                break;
            }
            case Tag::Click:
                // The results of the Text calls in this switch are ignored on purpose: a failure
                // stays set in the reader, and the test after the switch turns it into an error.
                in.Text(e.event.name);
                break;
            case Tag::Text:
                in.Text(e.event.name);
                in.Text(e.event.value);
                break;
            case Tag::Type:
            case Tag::Compose:
                in.Text(e.event.value);
                break;
            case Tag::Release:
            case Tag::Seed:
            case Tag::Character:
            case Tag::ClockJump:
            case Tag::Reply:
            case Tag::Ad:
                break;
        }
        if (in.failed()) {
            Fail(error, "malformed input event " + std::to_string(i));
            return std::nullopt;
        }
        r.events.push_back(std::move(e));
    }
    r.result.distance = in.F32();
    r.result.coins = static_cast<std::int32_t>(in.SVar());
    r.result.landings = static_cast<std::int32_t>(in.SVar());
    r.result.perfectLandings = static_cast<std::int32_t>(in.SVar());
    r.result.fevers = static_cast<std::int32_t>(in.SVar());
    const std::uint64_t deaths = in.Var();
    // Bounds the loop below before the first cause of death is read.
    if (in.failed() || deaths > 64) {
        Fail(error, "malformed result");
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < deaths; ++i) {
        std::string d;
        if (!in.Text(d)) break;
        r.result.deaths.push_back(std::move(d));
    }
    // Reports a text that broke off the loop above, and also leftover bytes: a valid replay ends
    // exactly where its checksum begins.
    if (in.failed() || in.left() != 0) {
        Fail(error, in.failed() ? "malformed result" : "unexpected bytes after the result");
        return std::nullopt;
    }
    return r;
}

namespace {

// What a package's files look like from outside: path, size, modification time and file number of
// each. The same look means the same bytes (writing a file moves its modification time; replacing
// it gives it a new number), so a version worked out once is kept for it.
struct PackageFile {
    std::string relative;
    // Used for opening and sorting but left out of the comparison, where relative already names
    // the file within its folder.
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t inode = 0;
    bool operator==(const PackageFile& o) const {
        return relative == o.relative && size == o.size && modifiedNs == o.modifiedNs && inode == o.inode;
    }
};

// Lists the regular files under the folder at any depth. A directory error ends the walk without
// throwing, so a folder that cannot be opened gives an empty list.
std::vector<PackageFile> ListPackage(const std::string& packageDir) {
    namespace fs = std::filesystem;
    std::vector<PackageFile> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(packageDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        PackageFile f;
        f.path = it->path();
        if (it->is_symlink(ec)) {
            // For a linked file fs::relative resolves the link, so the name recorded is that of
            // its target.
            f.relative = fs::relative(f.path, packageDir, ec).generic_string();
        } else {
            // The iterator does not enter linked folders, so every folder on the way is a real one
            // and the path relative to the package is what the iterator put after the folder's
            // own (resolving it, as fs::relative does, costs system calls for every part of it).
            std::string_view rest(f.path.native());
            // Removes the folder's own text; the loop below then drops a leading slash. "pkg" and
            // "pkg/" therefore both turn pkg/a/b.txt into a/b.txt.
            rest.remove_prefix(std::min(rest.size(), packageDir.size()));
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            f.relative = fs::path(rest).generic_string();
        }
        struct stat st {};
        // stat follows links, so size, time and number are those of the file whose bytes get
        // hashed. If it fails they stay 0 and the file is still listed.
        if (::stat(f.path.c_str(), &st) == 0) {
            f.size = static_cast<std::uint64_t>(st.st_size);
            f.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            f.inode = static_cast<std::uint64_t>(st.st_ino);
        }
        files.push_back(std::move(f));
    }
    // Directory order is unspecified and HashPackage depends on order; without the sort, equal
    // packages could get different versions and equal listings could compare as different.
    std::sort(files.begin(), files.end(), [](const PackageFile& a, const PackageFile& b) { return a.path < b.path; });
    return files;
}

// Hashes names as well as contents, so renaming a file changes the version. A file that cannot be
// opened counts as an empty one.
std::uint32_t HashPackage(const std::vector<PackageFile>& files) {
    std::uint32_t h = 2166136261u;
    std::string bytes;
    for (const PackageFile& f : files) {
        h = Fnv(f.relative, h);
        // The zero byte marks where the name ends: without it, a file "ab" holding "c" would hash
        // like a file "a" holding "bc".
        h = Fnv(std::string_view("\0", 1), h);
        // The whole file in one read into a buffer kept across files.
        bytes.clear();
        // Opened at the end so that tellg gives the size; the seek back to the start must come
        // before the read.
        std::ifstream in(f.path, std::ios::binary | std::ios::ate);
        if (in) {
            const std::streamoff size = in.tellg();
            in.seekg(0);
            if (size > 0) {
                bytes.resize(static_cast<std::size_t>(size));
                in.read(bytes.data(), size);
                // Cuts the buffer to what was read, so a file that shrank meanwhile adds no filler
                // bytes to the hash.
                bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
            }
        }
        h = Fnv(bytes, h);
    }
    return h;
}

// A version together with the listing it was computed from; the version holds only while a new
// listing equals that one.
struct KnownPackage {
    std::vector<PackageFile> files;
    std::uint32_t version = 0;
};

}  // namespace

std::uint32_t ContentVersionOf(const std::string& packageDir) {
    // Every game host asks (a verifier pool starts one per replay), and reading the whole package
    // takes far longer than a game's start: the version is kept per folder while its files look
    // the same.
    static std::mutex mutex;
    static std::map<std::string, KnownPackage, std::less<>> known;
    // The listing is taken before the contents are read. If a file changes in between, the stored
    // listing shows its old look, so the next call sees a difference and hashes again.
    std::vector<PackageFile> files = ListPackage(packageDir);
    {
        // The lock covers the lookup and, later, the store, but not the hashing, so one slow
        // package does not hold up callers asking about others. Two threads may hash the same
        // folder at once; the later store replaces the earlier.
        std::lock_guard lock(mutex);
        if (auto it = known.find(packageDir); it != known.end() && it->second.files == files) return it->second.version;
    }
    const std::uint32_t version = HashPackage(files);
    std::lock_guard lock(mutex);
    // Replaces an outdated entry for the folder, so the cache holds one listing for each folder
    // text it was asked about.
    known[packageDir] = KnownPackage{std::move(files), version};
    return version;
}

}  // namespace game
