#pragma once
// The text lookup behind the sheets' "txt_id" columns. Its tables start empty and nothing fills
// them yet, so every lookup answers its key; the store is per engine like every other one.
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace game {

class TextManager {
public:
    std::map<std::string, std::string, std::less<>> textTable;
    std::string defaultLanguage = "language-ko";
    std::array<std::string, 4> langFileName = {"language-ko", "language-en", "language-jp", "language-cn"};
    std::map<std::string, std::string, std::less<>> errorText;

    // The running engine's text store (created on first use).
    static TextManager& Get();
    static TextManager& Get(engine::Engine& engine);

    // The key's text when it has a non-empty one; otherwise the key as it is.
    static std::string GetText(std::string_view key);
    // The text stored under the key in errorText, or the key.
    static std::string GetErrorText(std::string_view key);

    std::string Text(std::string_view key) const;
    std::string ErrorText(std::string_view key) const;
};

}  // namespace game
