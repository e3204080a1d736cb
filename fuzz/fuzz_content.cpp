// libFuzzer target for the content files the game reads from its package: the world content (animal
// looks, group templates, themes, stage descriptions) and the rider's tuning table. The first byte
// picks the file that the rest replaces; the other files are the shipped ones. Whatever the bytes:
// no crash, exception or undefined behaviour; the readers report faults as issues naming the file
// (with a line inside the text), and the checks that the content tool runs over the whole set finish.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/Sheet.h"
#include "common/Tables.h"
#include "engine/core/Engine.h"
#include "game/data/Config.h"
#include "game/rider/RiderTuning.h"
#include "game/world/WorldContent.h"

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Shipped {
    std::map<std::string, std::string> world;
    std::vector<common::AnimalDef> animals;
};

const Shipped& Content() {
    static const Shipped shipped = [] {
        Shipped s;
        const std::filesystem::path root = std::filesystem::path(HERDHOP_SOURCE_DIR) / "content";
        for (const auto& name : game::WorldContentFileNames()) {
            auto text = ReadFile(root / "world" / name);
            if (!text) std::abort();  // the fuzzer runs from a source tree
            s.world[name] = *text;
        }
        s.animals = common::LoadNPCList(common::SheetFromTsv(common::ReadTsvFile(root / "sheets" / "NPCList.tsv"), "NPCList"));
        return s;
    }();
    return shipped;
}

std::size_t LinesOf(const std::string& text) {
    std::size_t n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const Shipped& shipped = Content();
    const std::vector<std::string> names = game::WorldContentFileNames();
    const std::size_t pick = (data[0] & 0x7f) % (names.size() + 1);
    const bool validate = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (pick == names.size()) {
        engine::Engine e;
        e.log().SetMemoryLimit(16);
        e.MakeCurrent();
        const game::TuningFile file = game::ParseTuning(text);
        for (const auto& fault : file.errors) {
            if (fault.rfind(std::string(game::kRiderTuningPath) + ":", 0) != 0) std::abort();
        }
        for (const auto& entry : file.entries) {
            if (!common::IsValidUtf8(entry.key) || !common::IsValidUtf8(entry.value)) std::abort();
        }
        game::Config& config = game::Config::ins();
        config.ApplySceneDefaults();
        std::string fault;
        if (!game::ApplyTuning(file, config, e, &fault) && fault.empty()) std::abort();
        return 0;
    }

    const std::string& replaced = names[pick];
    std::vector<game::ContentIssue> issues;
    const game::WorldContentSet content = game::ParseWorldContent(
        [&](const std::string& name) -> std::optional<std::string> {
            if (name == replaced) return text;
            auto it = shipped.world.find(name);
            return it != shipped.world.end() ? std::optional<std::string>(it->second) : std::nullopt;
        },
        issues);
    for (const auto& issue : issues) {
        if (issue.file != replaced) std::abort();  // the shipped files are clean
        if (issue.line < 0 || static_cast<std::size_t>(issue.line) > LinesOf(text)) std::abort();
        (void)issue.Describe();
    }
    if (validate) {
        for (const auto& issue : game::ValidateWorldContent(content, shipped.animals)) (void)issue.Describe();
    }
    return 0;
}
