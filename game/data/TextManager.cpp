/*
 * Looks up texts by key in a store held per engine and created on first use; a key without an
 * entry is returned as its own text.
 */
#include "game/data/TextManager.h"

#include <memory>

#include "engine/core/Engine.h"

namespace game {

TextManager& TextManager::Get() { return Get(engine::Engine::Current()); }

TextManager& TextManager::Get(engine::Engine& engine) {
    if (TextManager* t = engine.TryService<TextManager>()) return *t;
    return engine.AddService(std::make_unique<TextManager>());
}

std::string TextManager::GetText(std::string_view key) { return Get().Text(key); }
std::string TextManager::GetErrorText(std::string_view key) { return Get().ErrorText(key); }

std::string TextManager::Text(std::string_view key) const {
    if (key.empty()) return std::string(key);
    auto it = textTable.find(key);
    // An entry with empty text counts as missing here, whereas ErrorText returns it as it is.
    if (it != textTable.end() && !it->second.empty()) return it->second;
    return std::string(key);
}

std::string TextManager::ErrorText(std::string_view key) const {
    auto it = errorText.find(key);
    return it != errorText.end() ? it->second : std::string(key);
}

}  // namespace game
