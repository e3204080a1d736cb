// libFuzzer target for the preferences file: any bytes left in the file (by another version, an edit,
// a crash of some other program) must load without a crash, and then:
// - a save and a reload give back exactly the same values, the values of other types included;
// - the range-checked getters answer within their range, and counters never go negative or wrap;
// - the values the game reads at start-up come out as something the game can use: a character and
//   an effect that are in the catalogue, a known sign-in kind, a drag sensitivity within its range.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "common/Protocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/data/ChaManager.h"
#include "game/rider/CharacterMove.h"

namespace {

const std::filesystem::path& FilePath() {
    // In memory where there is a memory file system: every save is flushed to disk.
    static const std::filesystem::path path = [] {
        const std::filesystem::path shm = "/dev/shm";
        const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        auto dir = base / ("herdhop-fuzz-prefs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "prefs.json";
    }();
    return path;
}

bool SameValues(const engine::Prefs& a, const engine::Prefs& b) {
    if (a.Values().size() != b.Values().size() || a.Kept() != b.Kept()) return false;
    for (const auto& [key, value] : a.Values()) {
        auto it = b.Values().find(key);
        if (it == b.Values().end() || it->second.index() != value.index()) return false;
        if (const float* f = std::get_if<float>(&value)) {
            if (*f != std::get<float>(it->second)) return false;
        } else if (value != it->second) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::Engine e;
    e.log().SetMemoryLimit(16);
    e.MakeCurrent();
    auto& prefs = e.AddService(std::make_unique<engine::Prefs>(e.log(), FilePath()));

    // What the file held survives this version's save.
    if (!prefs.Save()) std::abort();
    engine::Prefs again(e.log(), FilePath());
    if (!SameValues(prefs, again)) std::abort();

    for (const auto& entry : prefs.Values()) {
        const std::string& key = entry.first;
        const int i = prefs.GetIntClamped(key, -3, 9, 4);
        if (i < -3 || i > 9) std::abort();
        const float f = prefs.GetFloatClamped(key, 0.5f, 1.5f, 1.0f);
        if (!(f >= 0.5f && f <= 1.5f)) std::abort();
        const int before = prefs.GetInt(key, 0);
        const int counted = prefs.AddToCounter(key, 1 + (before & 0xff));
        if (counted < 1 || (before > 0 && counted < before)) std::abort();
    }

    // The start-up reads.
    auto& catalogue = game::ChaManager::Instance();
    for (int id = 0; id < 4; ++id) {
        game::Cha_Info c;
        c.Cha_ID = id * 3 + 1;  // no character 0: the fallback takes the first entry
        catalogue.Characters.push_back(c);
        game::Tail_Info t;
        t.Tail_ID = id;
        catalogue.TailEffects.push_back(t);
    }
    again.Reload();
    if (catalogue.Find_Cha(catalogue.Known_Cha_ID(again.GetInt("selectChar", 0))) == nullptr) std::abort();
    if (catalogue.Find_Tail(catalogue.Known_Tail_ID(again.GetInt("selectTail", 0))) == nullptr) std::abort();
    const float sens = again.GetFloatClamped("Sens", game::CharacterMove::kSensMin, game::CharacterMove::kSensMax, 1.0f);
    if (!(sens >= game::CharacterMove::kSensMin && sens <= game::CharacterMove::kSensMax)) std::abort();
    const int auth = again.GetIntClamped("IsAuth", common::kAuthTypeMin, common::kAuthTypeMax, 0);
    if (auth < common::kAuthTypeMin || auth > common::kAuthTypeMax) std::abort();
    return 0;
}
