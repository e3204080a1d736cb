// herdhop-worldc: checks the world's content (animal looks, group templates, stage descriptions, and per
// theme the terrain pieces, terrain sequence, obstacle patterns, start line, slide and lava floor)
// against the animal table and packages it as World/<file>.
//
//   herdhop-worldc --npc-list content/sheets/NPCList.tsv --out build/package content/world
//
// Exit status: 0 done, 1 bad content (each fault printed as file:line: error: message), 2 bad arguments.
#include "common/Files.h"
#include "common/Sheet.h"
#include "common/Tables.h"
#include "game/world/WorldContent.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An empty optional means that the file could not be read, which callers can tell from an empty
// file: that one gives an empty string.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) return std::nullopt;
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks the world content and packages it as World/<file>"};
    std::string npcList;
    std::string outDir;
    std::string sourceDir;
    bool checkOnly = false;
    app.add_option("--npc-list", npcList, "the animal table source (NPCList.tsv)")->required();
    app.add_option("--out", outDir, "the package folder (World/ is written inside)");
    app.add_flag("--check-only", checkOnly, "check the content, write nothing");
    app.add_option("source", sourceDir, "the folder with the world content sources")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    // Needed only for writing, so this is checked by hand here instead of with required().
    if (!checkOnly && outDir.empty()) {
        std::cerr << "herdhop-worldc: --out is required unless --check-only is given\n";
        return 2;
    }
    if (!fs::is_directory(sourceDir)) {
        std::cerr << "herdhop-worldc: not a folder: " << sourceDir << "\n";
        return 2;
    }

    int errors = 0;
    std::vector<common::AnimalDef> animals;
    // The animals come first because the world content is validated against them. A fault here
    // ends the run at once, with no content checked. The two exception types differ in what they
    // know: ContentError carries its own file and line, while TableError is printed behind the
    // path given on the command line.
    try {
        const common::TsvTable table = common::ReadTsvFile(npcList);
        animals = common::LoadNPCList(common::SheetFromTsv(table, "NPCList"));
    } catch (const common::ContentError& e) {
        std::cerr << e.file() << ":" << e.line() << ": error: " << e.message() << "\n";
        return 1;
    } catch (const common::TableError& e) {
        std::cerr << npcList << ": error: " << e.issue().Describe() << "\n";
        return 1;
    }

    std::vector<game::ContentIssue> issues;
    const fs::path src(sourceDir);
    // The parser asks for its files by bare name and the lambda looks them up in the source
    // folder. A file that cannot be opened reaches the parser as an empty optional.
    game::WorldContentSet content =
        game::ParseWorldContent([&](const std::string& name) { return ReadFile(src / name); }, issues);
    // Validation runs even when parsing has already found issues, and its findings go behind the
    // parser's, so that one run prints both kinds.
    for (const auto& issue : game::ValidateWorldContent(content, animals)) issues.push_back(issue);
    // Taken by copy, because the file name is replaced: the source folder is put in front, so that
    // the printed path can be opened from where the tool was started.
    for (auto issue : issues) {
        issue.file = (src / issue.file).string();
        std::cerr << issue.Describe() << "\n";
        ++errors;
    }
    if (errors > 0) {
        std::cerr << "herdhop-worldc: " << errors << " error(s); nothing was written\n";
        return 1;
    }
    if (checkOnly) return 0;

    // The package gets the source text itself, read again here, and not something generated from
    // the parsed content. The parsed form serves only for the checks above.
    for (const auto& name : game::WorldContentFileNames()) {
        auto text = ReadFile(src / name);
        std::string error;
        // The order matters: !text is tested first, so *text is never read from an empty optional.
        // The message below makes the same distinction, as error is filled in only if the write
        // was tried.
        if (!text || !common::WriteFileAtomically(fs::path(outDir) / std::string(game::kWorldDir) / name, *text, error)) {
            std::cerr << (src / name).string() << ": error: " << (text ? error : "cannot be read") << "\n";
            return 1;
        }
    }
    return 0;
}
