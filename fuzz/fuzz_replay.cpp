// libFuzzer target for the replay format (game/replay, docs/replay.md): the decoder on the input as
// it stands, and on the input with its checksum made right (a file whose checksum fails is refused
// before anything else is read, so without the fix-up the fuzzer would rarely get past it).
//
// Checked on every input: decoding never crashes, reads past the end or allocates beyond the
// format's limits; a replay that decodes keeps within them; encoding it again gives a file that
// decodes to the same replay, bit for bit, and encodes to the same bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/replay/Replay.h"

namespace {

std::uint32_t Fnv(std::string_view bytes) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_replay: %s\n", what);
    std::abort();
}

bool SameEvent(const engine::ui::UiEvent& a, const engine::ui::UiEvent& b) {
    return a.type == b.type && std::bit_cast<std::uint32_t>(a.point.x) == std::bit_cast<std::uint32_t>(b.point.x) &&
           std::bit_cast<std::uint32_t>(a.point.y) == std::bit_cast<std::uint32_t>(b.point.y) && a.key == b.key &&
           a.name == b.name && a.value == b.value;
}

bool Same(const game::Replay& a, const game::Replay& b) {
    if (a.contentVersion != b.contentVersion || a.bootSeed != b.bootSeed || a.seed != b.seed || a.theme != b.theme ||
        a.frameTimes.size() != b.frameTimes.size() || a.events.size() != b.events.size())
        return false;
    for (std::size_t i = 0; i < a.frameTimes.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a.frameTimes[i]) != std::bit_cast<std::uint64_t>(b.frameTimes[i])) return false;
    for (std::size_t i = 0; i < a.events.size(); ++i)
        if (a.events[i].frame != b.events[i].frame || !SameEvent(a.events[i].event, b.events[i].event)) return false;
    const auto& ra = a.result;
    const auto& rb = b.result;
    return std::bit_cast<std::uint32_t>(ra.distance) == std::bit_cast<std::uint32_t>(rb.distance) &&
           ra.coins == rb.coins && ra.landings == rb.landings && ra.perfectLandings == rb.perfectLandings &&
           ra.fevers == rb.fevers && ra.deaths == rb.deaths;
}

void Check(std::string_view bytes) {
    std::string why;
    const auto r = game::DecodeReplay(bytes, &why);
    if (!r) {
        if (why.empty()) Fault("a refused replay without a reason");
        return;
    }
    if (r->frameTimes.size() > game::Replay::kMaxFrames || r->events.size() > game::Replay::kMaxEvents ||
        r->result.deaths.size() > 64 || r->theme < 1 || r->theme > 4)
        Fault("a decoded replay beyond the format's limits");
    std::uint32_t last = 0;
    for (const auto& e : r->events) {
        if (e.frame < last || e.frame >= r->frameTimes.size()) Fault("an event out of frame order");
        last = e.frame;
        if (e.event.name.size() > game::Replay::kMaxText || e.event.value.size() > game::Replay::kMaxText)
            Fault("an event text beyond the limit");
    }
    for (double t : r->frameTimes)
        if (!(t >= 0.0 && t <= 1.0 / 3.0)) Fault("a frame time outside 0 to 1/3 s");
    const std::string again = game::EncodeReplay(*r);
    const auto back = game::DecodeReplay(again, &why);
    if (!back) Fault(("an encoded replay does not decode: " + why).c_str());
    if (!Same(*r, *back)) Fault("an encoded replay decodes to another replay");
    if (game::EncodeReplay(*back) != again) Fault("encoding is not stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > game::Replay::kMaxBytes + 16) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Check(input);
    // The same bytes as a file body with the checksum that makes it whole.
    std::string fixed(input);
    const std::uint32_t sum = Fnv(fixed);
    for (int i = 0; i < 4; ++i) fixed.push_back(static_cast<char>(sum >> (8 * i)));
    Check(fixed);
    return 0;
}
