// herdhop-modelc: checks the voxel model sources and bakes them into one mesh file
// (Models/models.bin in the package) that the renderer loads.
//
//   herdhop-modelc --out build/package content/models
//
// Every *.model file under the folder is one model named like the file. Exit status: 0 done,
// 1 bad content (each fault printed as file:line: error: message), 2 bad arguments.
#include "apps/modelc/ModelCompiler.h"
#include "common/Files.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Goes through all sources before it decides the outcome, so one run shows the faults of every
// file. Meshes gather in one ModelFile in memory, and the output is written only when no file had
// an error.
int main(int argc, char** argv) {
    CLI::App app{"Checks the voxel model sources and bakes them into Models/models.bin"};
    std::string outDir;
    std::string sourceDir;
    bool checkOnly = false;
    app.add_option("--out", outDir, "the package folder (Models/ is written inside)");
    app.add_flag("--check-only", checkOnly, "check the sources, write nothing");
    app.add_option("source", sourceDir, "the folder with the model sources (*.model, searched recursively)")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help through the same exception; exit prints the text and
        // returns 0 for it, while the library's various error codes all become 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Checked by hand because --out may be left out when nothing is to be written.
    if (!checkOnly && outDir.empty()) {
        std::cerr << "herdhop-modelc: --out is required unless --check-only is given\n";
        return 2;
    }
    if (!fs::is_directory(sourceDir)) {
        std::cerr << "herdhop-modelc: not a folder: " << sourceDir << "\n";
        return 2;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(sourceDir)) {
        if (e.is_regular_file() && e.path().extension() == ".model") files.push_back(e.path());
    }
    // Directory iteration has no set order. Sorting keeps the order of models in the output
    // stable, and also which of two clashing files is reported.
    std::sort(files.begin(), files.end());

    std::vector<modelc::Diagnostic> errors;
    std::set<std::string> names;
    engine::render::ModelFile baked;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // An empty file is not a read error; it goes on to ParseModel, which reports it as an
        // empty model.
        if (!in && !in.eof()) {
            errors.push_back({path.string(), 1, "cannot be read"});
            continue;
        }
        modelc::Model model;
        // The faults are in errors already, and a rejected model must not reach BakeModel.
        if (!modelc::ParseModel(text.str(), path.string(), model, errors)) continue;
        if (model.name != path.stem().string()) {
            errors.push_back({path.string(), 1, "the model is named \"" + model.name + "\" but its file \"" +
                                                    path.filename().string() + "\": name them alike"});
            continue;
        }
        bool unique = true;
        // Names and aliases share one set, since both become entries of the same table. An alias
        // equal to another model's name is therefore a clash too.
        for (const std::string& n : model.aliases) {
            if (!names.insert(n).second) {
                errors.push_back({path.string(), 1, "the name \"" + n + "\" is taken by another model"});
                unique = false;
            }
        }
        if (!names.insert(model.name).second) {
            errors.push_back({path.string(), 1, "the name \"" + model.name + "\" is taken by another model"});
            unique = false;
        }
        if (!unique) continue;
        modelc::BakeModel(model, baked);
    }
    for (const auto& e : errors) std::cerr << e.Text() << "\n";
    if (!errors.empty()) return 1;
    // A folder without sources counts as bad content, so a wrong path does not quietly produce an
    // empty file.
    if (files.empty()) {
        std::cerr << "herdhop-modelc: no *.model files in " << sourceDir << "\n";
        return 1;
    }
    // By now the sources have been parsed and baked just as in a full run; only the writing is
    // skipped.
    if (checkOnly) return 0;
    const std::vector<std::uint8_t> bytes = baked.Encode();
    std::string error;
    const fs::path out = fs::path(outDir) / "Models" / "models.bin";
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (!common::WriteFileAtomically(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
        std::cerr << "herdhop-modelc: " << error << "\n";
        return 1;
    }
    std::cout << "herdhop-modelc: " << baked.models.size() << " models, " << baked.vertices.size() << " vertices, "
              << baked.indices.size() / 3 << " triangles -> " << out.string() << "\n";
    return 0;
}
