#pragma once
// The rider's tuning values as packaged ("Rider/Tuning.tsv"): one value a line, a key (a field of
// Config or of RunTuning), its value (a number, or true / false) and why it has that value; lines starting with '#'
// and blank lines are skipped, the first other line is the header "key value rationale".
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace game {

class Config;

struct TuningEntry {
    std::string key;
    std::string value;
    std::string rationale;
    int line = 0;
};

struct TuningFile {
    std::vector<TuningEntry> entries;
    // "Rider/Tuning.tsv:<line>: <what>" for every fault found.
    std::vector<std::string> errors;
};

inline constexpr std::string_view kRiderTuningPath = "Rider/Tuning.tsv";

// Reads the text. A line without three fields, an empty key, value or rationale, or a key given
// twice is a fault.
TuningFile ParseTuning(std::string_view text);

// Applies the entries to `config` and the engine's RunTuning (all or nothing: RunTuning's keys to
// it, the rest through Config::LoadFrom). False, with the faults logged, when the file has faults,
// a run tuning value is malformed, or Config refuses a key or value.
// `fault`, when given, receives the first fault ("Rider/Tuning.tsv:<line>: <what>").
bool ApplyTuning(const TuningFile& file, Config& config, engine::Engine& engine, std::string* fault = nullptr);

// Reads the packaged file from the engine's resources and applies it; false (logged) when it is
// missing or faulty, in which case the values stay as they were. A faulty packaged file is a broken
// build: it also stops the program through Application::Fail, naming the file and the fault.
bool ApplyPackagedTuning(engine::Engine& engine, Config& config);

}  // namespace game
