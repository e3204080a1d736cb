/*
 * Builds a lookup of texts by term key and language from a parsed table, and answers queries on
 * it. LoadTerms checks row by row and throws at the first fault, so each key it stores has one
 * text per language, in the order of the languages list. Text relies on that order to pick a text
 * by the language's position.
 */
#include "common/Terms.h"

#include <set>

namespace common {

bool Terms::Has(std::string_view key) const { return texts.find(key) != texts.end(); }

std::optional<std::size_t> Terms::LanguageIndex(std::string_view language) const {
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (languages[i] == language) return i;
    }
    return std::nullopt;
}

std::optional<std::string> Terms::Text(std::string_view key, std::string_view language) const {
    const auto lang = LanguageIndex(language);
    const auto it = texts.find(key);
    if (!lang || it == texts.end()) return std::nullopt;
    // The index is not checked here: it fits because each vector in texts is as long as languages.
    // Code that fills a Terms by hand must keep that.
    return it->second[*lang];
}

Terms LoadTerms(const TsvTable& table) {
    if (table.headers.empty() || table.headers[0] != kTermsKeyHeader) {
        throw ContentError(table.file, table.headerLine, "the first header must be \"key\"");
    }
    if (table.headers.size() < 2) throw ContentError(table.file, table.headerLine, "no language columns");
    Terms terms;
    // Dropping the key column shifts positions by one: with headers key, English, Korean, Korean
    // is language 1 but cell 2 of a row.
    terms.languages.assign(table.headers.begin() + 1, table.headers.end());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        const int line = table.LineOfRow(r);
        // Must come before the cell reads below, which index row and headers with the same c.
        if (row.size() != table.headers.size()) {
            throw ContentError(table.file, line, "the row has " + std::to_string(row.size()) + " cells, expected " +
                                                     std::to_string(table.headers.size()));
        }
        const std::string& key = row[0];
        if (key.empty()) throw ContentError(table.file, line, "the key is empty");
        // Has sees just the rows stored so far, so the error names the line of the repeat.
        if (terms.Has(key)) throw ContentError(table.file, line, "the term \"" + key + "\" appears twice");
        for (std::size_t c = 1; c < row.size(); ++c) {
            if (row[c].empty()) {
                throw ContentError(table.file, line, "the term \"" + key + "\" has no " + table.headers[c] + " text");
            }
        }
        terms.keys.push_back(key);
        terms.texts.emplace(key, std::vector<std::string>(row.begin() + 1, row.end()));
    }
    return terms;
}

std::string LanguageTerm(std::string_view language) { return "L_" + std::string(language); }
std::string CharacterTerm(int id) { return "Char_" + std::to_string(id); }
std::string QuestTerm(int id) { return "Quest_" + std::to_string(id); }
std::string AnimalTerm(int id) { return "NPC_" + std::to_string(id); }
std::string EffectTerm(int id) { return "Effect_" + std::to_string(id); }

}  // namespace common
