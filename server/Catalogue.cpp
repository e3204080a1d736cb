/*
 * Turns the loaded tables into lookups once, at construction: an index from quest id to position,
 * and the lists of ids a box may hold. After that the queries only read. Construction fails if
 * quests or either box list is empty.
 */
#include "server/Catalogue.h"

#include <stdexcept>

namespace server {

Catalogue::Catalogue(common::GameTables tables) : tables_(std::move(tables)) {
    // emplace keeps the first quest when an id occurs twice.
    for (std::size_t i = 0; i < tables_.quests.size(); ++i) questIndex_.emplace(tables_.quests[i].id, i);
    for (const auto& c : tables_.characters)
        if (c.id >= 0 && c.theme >= 1 && c.theme <= common::kThemeCount) boxCharacters_.push_back(c.id);
    for (const auto& e : tables_.effects)
        if (e.id >= 0) boxEffects_.push_back(e.id);
    if (tables_.quests.empty()) throw std::runtime_error("the quest list is empty");
    if (boxCharacters_.empty()) throw std::runtime_error("the character list has no listed character");
    if (boxEffects_.empty()) throw std::runtime_error("the effect list has no effect");
}

Catalogue Catalogue::Load(const std::string& packageDir) {
    try {
        // The constructor runs inside the try as well, so an empty list is also reported with the
        // path.
        return Catalogue(common::LoadGameTables(packageDir));
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot load the game content from " + packageDir + ": " + e.what());
    }
}

const common::QuestDef* Catalogue::FindQuest(int id) const {
    auto it = questIndex_.find(id);
    // The index stores positions, not pointers, so it still fits after the catalogue is moved.
    return it == questIndex_.end() ? nullptr : &tables_.quests[it->second];
}

const common::CharacterDef* Catalogue::FindCharacter(int id) const { return tables_.FindCharacter(id); }
const common::EffectDef* Catalogue::FindEffect(int id) const { return tables_.FindEffect(id); }

}  // namespace server
