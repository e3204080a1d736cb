#pragma once
// The lobby's own achievement and leaderboard screens (the game service's screens on platforms
// whose service has none): one panel over the lobby, drawn like its menus, listing either every
// achievement the game reports with the ones completed marked, or the best distances of the
// ranking menu's current theme, or the friends made by friend codes. Built on first use under the
// lobby canvas.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/services/GameRecords.h"

namespace engine::ui {
class Label;
class TextInput;
}

namespace game {

class GameRecordsPanel : public engine::Cloneable<GameRecordsPanel, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "Records_Panel";
    static constexpr int kRows = 15;

    // The panel under the lobby canvas (made on first use); null when the lobby is not up.
    static GameRecordsPanel* Of(engine::Engine& engine);

    void ShowAchievements(GameRecords& records);
    void ShowLeaderboard(GameRecords& records, int theme);
    // The account's friend code to show, a field to type a friend's, and the friends linked so far.
    void ShowFriends(GameRecords& records);
    // Submit of the friend-code field.
    void Friend_Code_Submit();
    // "K7Q2M9XD" as shown: "K7Q2-M9XD".
    static std::string ShownCode(const std::string& code);
    // The message for the server's answer to a typed code.
    static std::string FriendAddMessage(const std::string& result, const std::string& friendName);
    void Records_Close();

    // The achievements the game reports, in the order listed, with their titles.
    struct Achievement {
        std::string id;
        std::string title;
    };
    static std::vector<Achievement> AllAchievements();

    // What the panel shows (tests and the dump).
    bool shown() const;
    std::string title() const;
    std::vector<std::string> rows() const;

    bool CallMethod(std::string_view name) override;

private:
    void Fill(const std::string& title, const std::vector<std::string>& lines);
    void FillFriends();
    engine::Handle<engine::ui::Label> title_;
    engine::Handle<engine::ui::TextInput> codeInput_;
    GameRecords* records_ = nullptr;  // the service's, which lives as long as the engine
    std::string code_, message_;
    std::vector<engine::Handle<engine::ui::Label>> rows_;
};

}  // namespace game
