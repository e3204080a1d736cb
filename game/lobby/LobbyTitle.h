#pragma once
// The lobby's title overlay: the title screen's picture and logo with a "tap to enter" prompt,
// over the lobby when the game has started. The first tap anywhere hands it to the lobby
// (Lobby_Title_Controller -> Title_Off), which hides it and opens the login bonus when one is due.
// It lies over every lobby panel, so that tap reaches nothing else.
// Also the login bonus panel "L_Bonus_Panel", offered when the title closes and a bonus is due.
namespace engine {
class Object;
}

namespace game {

inline constexpr const char* kLobbyTitleName = "Lobby_Title";

class LobbyManager;

// Builds the overlay under the lobby canvas, shown.
engine::Object* BuildLobbyTitle(engine::Object& canvas);
// Builds the login bonus panel under the lobby canvas, hidden, and gives it to the lobby.
engine::Object* BuildLoginBonusPanel(engine::Object& canvas, LobbyManager& lobby);

}  // namespace game
