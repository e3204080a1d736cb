// herdhop-sheetc: compiles the game's sheet sources (TSV) into the packaged binary sheets, writes the
// table list and checks and packages the localization terms.
//
//   herdhop-sheetc --out build/package --terms content/l10n/terms.tsv content/sheets/*.tsv
//
// Exit status: 0 done, 1 bad content (each fault printed as file:line: message), 2 bad arguments.
#include "common/Files.h"
#include "common/Sheet.h"
#include "common/Tables.h"
#include "common/Terms.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace common;

namespace {

// Kept until the end of the run: the table is needed to turn rows into line numbers for messages
// and again when the sheet is encoded.
struct Source {
    std::string path;
    std::string name;  // sheet name: the file name without ".tsv"
    TsvTable table;
};

// Prints a fault at once and counts it. main reads the count after each stage to decide whether
// the next one may start.
class Reporter {
public:
    void Error(const std::string& file, int line, const std::string& message) {
        if (line > 0) {
            std::cerr << file << ":" << line << ": error: " << message << "\n";
        } else {
            std::cerr << file << ": error: " << message << "\n";
        }
        ++errors_;
    }
    int errors() const { return errors_; }

private:
    int errors_ = 0;
};

// A negative row means the issue concerns no single row, so it is shown at the header line.
int LineOf(const Source& source, int row) { return row >= 0 ? source.table.LineOfRow(static_cast<std::size_t>(row)) : source.table.headerLine; }

// The column is named only when the issue has one.
std::string IssueText(const TableIssue& issue) {
    return issue.column.empty() ? issue.message : "column " + issue.column + ": " + issue.message;
}

}  // namespace

// Works in stages: read the sources, load the typed tables, check across tables and terms, then
// write. A stage reports all it can find before the run stops, and nothing is written until every
// check has passed.
int main(int argc, char** argv) {
    CLI::App app{"Compiles the game's TSV sheets into packaged binary sheets (Data/<name>), writes the table "
                 "list (XML/Tables) and packages the localization terms (L10n/terms.tsv)."};
    std::string outDir;
    std::string termsPath;
    std::vector<std::string> sheetPaths;
    bool checkOnly = false;
    app.add_option("--out", outDir, "Package folder to write into")->required();
    app.add_option("--terms", termsPath, "Localization terms (TSV: key, then one column per language)");
    app.add_flag("--check-only", checkOnly, "Check the sources and write nothing");
    app.add_option("sheets", sheetPaths, "Sheet sources, one <name>.tsv per sheet")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // This handler has to stand before the one for ParseError, which is a base class of
        // CallForHelp and would otherwise turn a request for help into exit status 2.
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "herdhop-sheetc: " << e.what() << "\n" << "Run with --help for usage.\n";
        return 2;
    }

    Reporter report;

    // Parse every source.
    std::vector<Source> sources;
    std::set<std::string> names;
    for (const auto& path : sheetPaths) {
        const fs::path p(path);
        if (p.extension() != ".tsv") {
            report.Error(path, 0, "a sheet source must be named <sheet>.tsv");
            continue;
        }
        const std::string name = p.stem().string();
        if (!IsValidSheetName(name)) {
            report.Error(path, 0, "\"" + name + "\" is not a sheet name (1 to 64 of A-Z, a-z, 0-9, _)");
            continue;
        }
        // The sheet name is the file name without its folder, so a/Items.tsv and b/Items.tsv would
        // both write the same sheet.
        if (!names.insert(name).second) {
            report.Error(path, 0, "a second source for the sheet " + name);
            continue;
        }
        try {
            sources.push_back(Source{path, name, ReadTsvFile(path)});
        } catch (const ContentError& e) {
            report.Error(e.file(), e.line(), e.message());
        }
    }
    if (report.errors() > 0) return 1;

    std::map<std::string, const Source*> byName;
    // The pointers lead into the sources vector, so nothing may be added to it from here on.
    for (const auto& s : sources) byName[s.name] = &s;

    // The four tables that the game addresses by id: typed checks, then the checks across them.
    GameTables tables;
    bool haveAll = true;
    for (auto name : kTableSheetNames) {
        if (!byName.count(std::string(name))) {
            report.Error(std::string(name) + ".tsv", 0, "the table list needs this sheet; it was not given");
            haveAll = false;
        }
    }
    // The lookups with at() below rely on this: a missing sheet would make them throw instead of
    // giving a readable error.
    if (!haveAll) return 1;

    // Loads one sheet into its typed table and translates the row of a fault into a source line.
    // After a fault the table stays as it was and the next one is still tried.
    auto typed = [&](ETABLE id, auto loader, auto& into) {
        const Source& src = *byName.at(std::string(TableSheetName(id)));
        try {
            into = loader(SheetFromTsv(src.table, src.name));
        } catch (const TableError& e) {
            report.Error(src.path, LineOf(src, e.issue().row), IssueText(e.issue()));
        }
    };
    typed(ETABLE::QuestTable, LoadQuestList, tables.quests);
    typed(ETABLE::ChaList, LoadChaList, tables.characters);
    typed(ETABLE::NPCList, LoadNPCList, tables.animals);
    typed(ETABLE::EffectList, LoadEffectList, tables.effects);
    // The checks across tables need all of them loaded; against a table left empty, they could
    // report faults that are not there.
    if (report.errors() > 0) return 1;

    // Faults found here do not end the run at once, so problems in the terms are shown together
    // with them.
    for (const auto& issue : CheckGameTables(tables)) {
        const Source& src = *byName.at(issue.sheet);
        report.Error(src.path, LineOf(src, issue.row), IssueText(issue));
    }

    // Terms: well formed, and a term for every name the game looks up by id.
    std::optional<std::string> termsBytes;
    // Without --terms the names are not checked and no terms file is written.
    if (!termsPath.empty()) {
        try {
            // The bytes are kept as read and written unchanged to the package later, so what was
            // checked is what is shipped.
            termsBytes = ReadWholeFile(termsPath);
            const Terms terms = LoadTerms(ParseTsv(*termsBytes, termsPath));
            auto need = [&](const std::string& key, const std::string& why) {
                // The fault is a line that does not exist, so it is reported for the terms file as
                // a whole; the text in brackets points to the sheet row that needs the term.
                if (!terms.Has(key)) report.Error(termsPath, 0, "missing the term " + key + " (" + why + ")");
            };
            auto rowRef = [&](ETABLE id, std::size_t row) {
                const Source& src = *byName.at(std::string(TableSheetName(id)));
                // Uses the position in the loaded table as the row in the sheet, so the loaders
                // have to keep one entry for each row in source order.
                return src.path + ":" + std::to_string(src.table.LineOfRow(row));
            };
            for (std::size_t i = 0; i < tables.characters.size(); ++i) {
                need(CharacterTerm(tables.characters[i].id), rowRef(ETABLE::ChaList, i));
            }
            for (std::size_t i = 0; i < tables.quests.size(); ++i) {
                need(QuestTerm(tables.quests[i].id), rowRef(ETABLE::QuestTable, i));
            }
            for (std::size_t i = 0; i < tables.animals.size(); ++i) {
                need(AnimalTerm(tables.animals[i].id), rowRef(ETABLE::NPCList, i));
            }
            for (std::size_t i = 0; i < tables.effects.size(); ++i) {
                need(EffectTerm(tables.effects[i].id), rowRef(ETABLE::EffectList, i));
            }
            // Each language listed in the terms needs a term for its own name as well.
            for (const auto& language : terms.languages) need(LanguageTerm(language), "language list");
        } catch (const ContentError& e) {
            // Such an error knows its own file and line, so it is handled ahead of the general
            // case below, which can only name the terms file.
            report.Error(e.file(), e.line(), e.message());
        } catch (const std::exception& e) {
            report.Error(termsPath, 0, e.what());
        }
    }
    if (report.errors() > 0) return 1;
    if (checkOnly) return 0;

    // Write the package.
    const fs::path out(outDir);
    std::string error;
    // Every given sheet is written, not just those with typed checks. Files are written one after
    // another, so a failure here leaves the earlier ones in place.
    for (const auto& src : sources) {
        const std::string bytes = EncodeSheet(SheetFromTsv(src.table, src.name));
        if (!common::WriteFileAtomically(out / std::string(kSheetDir) / src.name, bytes, error)) {
            report.Error(outDir, 0, error);
            return 1;
        }
    }
    // The first group holds the tables addressed by id, in the order of kTableSheetNames. All
    // other sheets form a second group in name order, because byName is a sorted map.
    std::vector<std::vector<std::string>> groups(1);
    for (auto name : kTableSheetNames) groups[0].emplace_back(name);
    std::vector<std::string> extra;
    for (const auto& [name, src] : byName) {
        if (std::find(groups[0].begin(), groups[0].end(), name) == groups[0].end()) extra.push_back(name);
    }
    // With no further sheets the second group is left out rather than written empty.
    if (!extra.empty()) groups.push_back(extra);
    if (!common::WriteFileAtomically(out / std::string(kTableListPath), BuildTableListXml(groups), error)) {
        report.Error(outDir, 0, error);
        return 1;
    }
    if (termsBytes && !common::WriteFileAtomically(out / std::string(kTermsPath), *termsBytes, error)) {
        report.Error(outDir, 0, error);
        return 1;
    }
    return 0;
}
