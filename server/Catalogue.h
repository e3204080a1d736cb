// The game data the server's rules need, from the same packaged tables the game ships: the quest
// master list (quests handed out, rewards paid), and the characters and effects (box contents, the
// first owned items, ids a client may name).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "common/Tables.h"

namespace server {

class Catalogue {
public:
    // Throws std::runtime_error when the tables cannot be used: no quests, no character or no effect
    // that a box can hold.
    explicit Catalogue(common::GameTables tables);

    // Reads the packaged content (XML/Tables and Data/ under `packageDir`); throws std::runtime_error
    // with the path and the cause when it is missing or broken.
    static Catalogue Load(const std::string& packageDir);

    const common::QuestDef* FindQuest(int id) const;
    const common::CharacterDef* FindCharacter(int id) const;
    const common::EffectDef* FindEffect(int id) const;

    const std::vector<common::QuestDef>& Quests() const { return tables_.quests; }
    // Characters a box can hold and an account can own: listed ones (theme 1-4), never the random entry.
    const std::vector<int>& BoxCharacters() const { return boxCharacters_; }
    // Effects a box can hold: every effect but the random entry.
    const std::vector<int>& BoxEffects() const { return boxEffects_; }

    const common::GameTables& Tables() const { return tables_; }

private:
    common::GameTables tables_;
    std::unordered_map<int, std::size_t> questIndex_;
    std::vector<int> boxCharacters_;
    std::vector<int> boxEffects_;
};

}  // namespace server
