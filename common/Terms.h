// Localization terms: a TSV table whose first column "key" names the term and whose other columns are
// the languages ("English", "Korean", ...), one text per language. Every term has a text in every
// language.
#pragma once

#include "common/Sheet.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

inline constexpr std::string_view kTermsKeyHeader = "key";

struct Terms {
    std::vector<std::string> languages;                    // in column order
    std::vector<std::string> keys;                         // in file order
    std::map<std::string, std::vector<std::string>, std::less<>> texts;  // key -> one text per language

    bool Has(std::string_view key) const;
    // The text of `key` in `language`, or nullopt when either is unknown.
    std::optional<std::string> Text(std::string_view key, std::string_view language) const;
    std::optional<std::size_t> LanguageIndex(std::string_view language) const;
};

// Checks the table and builds the terms: first header "key", at least one language, language names
// unique and non-empty, keys non-empty and unique, every text non-empty. Throws ContentError naming
// the table's file and the line.
Terms LoadTerms(const TsvTable& table);

// The term of a language's name in the language list: "L_" + language.
std::string LanguageTerm(std::string_view language);
// The term of a character's name: "Char_" + id; of a quest's title: "Quest_" + id; of an animal's
// name: "NPC_" + id; of an effect's name: "Effect_" + id.
std::string CharacterTerm(int id);
std::string QuestTerm(int id);
std::string AnimalTerm(int id);
std::string EffectTerm(int id);

}  // namespace common
