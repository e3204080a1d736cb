// herdhop-soundgen: synthesises the game's sounds from their recipes and packages them as
// Sounds/<name>.wav (16-bit mono), with Sounds/index.tsv listing name, seconds and loop.
//
//   herdhop-soundgen --out build/package --expect content/sounds/clips.list content/sounds/*.sounds
//
// Exit status: 0 done, 1 bad content (each fault printed as file:line: error: message),
// 2 bad arguments.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Files.h"
#include "apps/soundgen/Recipe.h"
#include "apps/soundgen/Synth.h"

namespace fs = std::filesystem;

namespace {

// False comes back only when the file cannot be opened; an empty file succeeds with an empty
// string. Binary mode keeps the bytes as they are, so any carriage returns reach the caller.
bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Synthesises the game's sounds from recipe files into <out>/Sounds/<name>.wav"};
    std::string outDir;
    std::string expectPath;
    std::vector<std::string> inputs;
    int rate = soundgen::kDefaultSampleRate;
    bool checkOnly = false;
    app.add_option("--out", outDir, "Package folder to write Sounds/ into")->type_name("DIR");
    app.add_option("--expect", expectPath, "File listing every clip name that must have a recipe (one a line)")
        ->type_name("FILE");
    app.add_option("--rate", rate, "Sample rate in Hz")->check(CLI::Range(8000, 96000));
    app.add_flag("--check-only", checkOnly, "Read and check the recipes, write nothing");
    app.add_option("recipes", inputs, "Recipe files")->required()->type_name("FILE...");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports --help as a ParseError. exit() prints the help or the error and gives
        // 0 for help, so a help request ends with 0 and every real argument error becomes 2,
        // whatever code CLI11 has for it.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // --out cannot simply be marked required, since a --check-only run has no use for it.
    if (outDir.empty() && !checkOnly) {
        std::cerr << "herdhop-soundgen: --out DIR is needed (or --check-only)\n";
        return 2;
    }

    // Faults from all the recipe files and from the clip list gather here, so that one run shows
    // them together. An unreadable file ends the run at once instead.
    std::vector<soundgen::RecipeError> errors;
    std::vector<soundgen::Recipe> recipes;
    std::map<std::string, std::string> where;  // clip name -> file:line of its recipe
    for (const std::string& input : inputs) {
        std::string text;
        if (!ReadFile(input, text)) {
            std::cerr << input << ": error: cannot read the file\n";
            return 1;
        }
        for (soundgen::Recipe& r : soundgen::ParseRecipes(text, input, errors)) {
            const std::string at = input + ":" + std::to_string(r.line);
            // emplace leaves an existing entry alone, so on a repeated name 'it' still points at
            // the first recipe's place, which the message quotes. The repeat is not added to
            // recipes, so each name there is unique and no two recipes write the same .wav.
            if (auto [it, fresh] = where.emplace(r.name, at); !fresh) {
                errors.push_back({input, r.line, "a second recipe for '" + r.name + "' (the first is at " + it->second + ")"});
                continue;
            }
            recipes.push_back(std::move(r));
        }
    }
    if (!expectPath.empty()) {
        std::string text;
        if (!ReadFile(expectPath, text)) {
            std::cerr << expectPath << ": error: cannot read the file\n";
            return 1;
        }
        std::set<std::string> expected;
        std::istringstream lines(text);
        std::string line;
        int lineNo = 0;
        while (std::getline(lines, line)) {
            // Counted before blank and comment lines are skipped, so that an error names the line
            // as an editor shows it.
            ++lineNo;
            // A list saved with CRLF endings would otherwise give names ending in '\r' that match
            // no recipe.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            expected.insert(line);
            if (!where.count(line)) errors.push_back({expectPath, lineNo, "no recipe for the clip '" + line + "'"});
        }
        // The check in the other direction: the loop above finds listed clips without a recipe,
        // this one finds recipes that the list does not name. Without --expect neither runs.
        for (const soundgen::Recipe& r : recipes) {
            if (!expected.count(r.name)) {
                errors.push_back({r.file, r.line, "'" + r.name + "' is not a clip the game plays (not in " + expectPath + ")"});
            }
        }
    }
    // Nothing has been written up to here, so bad content leaves the package folder untouched.
    if (!errors.empty()) {
        for (const auto& e : errors) std::cerr << e.ToString() << "\n";
        return 1;
    }
    if (checkOnly) return 0;

    const fs::path soundDir = fs::path(outDir) / "Sounds";
    std::error_code ec;
    // A folder that already exists is no error here; ec is set only when the path cannot be made.
    fs::create_directories(soundDir, ec);
    if (ec) {
        std::cerr << "herdhop-soundgen: cannot create " << soundDir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    std::ostringstream index;
    index << "name\tseconds\tloop\n";
    for (const soundgen::Recipe& r : recipes) {
        const std::vector<float> samples = soundgen::Render(r, rate);
        // The rate must be the one given to Render, or the clip would play at the wrong speed and
        // pitch.
        const std::vector<std::uint8_t> wav = soundgen::EncodeWav16(samples, rate);
        std::string error;
        if (!common::WriteFileAtomically(soundDir / (r.name + ".wav"),
                             std::string_view(reinterpret_cast<const char*>(wav.data()), wav.size()), error)) {
            std::cerr << "herdhop-soundgen: " << error << "\n";
            return 1;
        }
        // The length comes from the samples really made, not from the recipe: 11025 samples at
        // 22050 Hz give 0.5. The cast to double keeps the division from dropping the fraction.
        index << r.name << '\t' << static_cast<double>(samples.size()) / rate << '\t' << (r.loop ? 1 : 0) << '\n';
    }
    std::string error;
    // Written last, so a clip that fails above ends the run before the index is replaced.
    if (!common::WriteFileAtomically(soundDir / "index.tsv", index.str(), error)) {
        std::cerr << "herdhop-soundgen: " << error << "\n";
        return 1;
    }
    return 0;
}
