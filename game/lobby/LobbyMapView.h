#pragma once
// The lobby's theme map view, the menu panel "Menu_Map" (main button 3, "Map"): the 3D stack
// "3DMaps" of four small maps, one per theme, made of the theme's own terrain, walls, props,
// springs and coins as the strip's content describes them and drawn with the world's models (the
// animals of the theme stand on a map while it is zoomed), seen by the view's camera far under the
// strip; over it the menu's title, a hint and a carousel of theme pages that snaps to a page
// (Gridsnap) and brings that theme's map to the middle.
namespace engine {
class Object;
class Scene;
}  // namespace engine

namespace game {

class LobbyManager;

inline constexpr const char* kMapViewName = "Map_View";
inline constexpr const char* kMapCameraName = "Map_Camera";

// Builds the menu under "Menus" (its fourth child) and the view's world objects in `scene`.
engine::Object* BuildMapMenu(engine::Object& menus, LobbyManager& lobby, engine::Scene& scene);
// Gives the main row's fourth button, "Map", its look and its place in the main lobby.
void PlaceMapButton(engine::Object& buttons);

}  // namespace game
