#pragma once
// What the protocol client and the ads layer ask of the lobby: the handlers of the replies the lobby
// owns, the displays refreshed after the user data, the restart panel, the ranking theme on show and
// the reward of a quest-refresh ad. The lobby manager implements it; the callers find it among the
// active objects, so neither side includes the other. With no lobby up, the callers log and drop.
#include <string>

#include "engine/core/Engine.h"

namespace game {

class LobbyHooks {
public:
    virtual ~LobbyHooks() = default;

    // Replies (the reply text as the server sent it).
    virtual void Execute_Open_Box(const std::string& Result) = 0;         // Box_Open and Buy_Box
    virtual void Execute_Cheat_Gold(const std::string& Result) = 0;       // Gold_Cheat
    virtual void Set_Rank_Data(const std::string& Result) = 0;            // Get_Ranking
    virtual void Execute_Set_Nick(const std::string& Result) = 0;         // Set_Nick
    virtual void Execute_Friends_Ranking(const std::string& Result) = 0;  // Friends_Ranking
    virtual void Execute_Gold_Buff(const std::string& Result) = 0;        // Gold_Buff
    virtual void Execute_Login_Bonus(const std::string& Result) = 0;      // L_Bonus
    // The server refused Gold_Cheat: the debug gold grant is taken off the options menu.
    virtual void Refuse_Cheat_Gold() = 0;
    // Auth_Change: shows ReStart_Panel, which asks the user to restart the game.
    virtual void Show_ReStart_Panel() = 0;
    // The sign-in buttons' labels again (a sign-in from the lobby answers later, from the browser).
    virtual void Check_Login() {}

    // Displays refreshed once the user data has been applied while the lobby is up.
    virtual void Refresh_Box_Count() = 0;
    virtual void Refresh_Gold() = 0;

    // The theme the ranking panel shows (1 to 4).
    virtual int Current_Rank_Theme() const = 0;

    // A quest-refresh ad has been paid for (or granted without one).
    virtual void Quest_Ads_Complete() = 0;

    // The lobby on show, or null.
    static LobbyHooks* Find(engine::Engine& e) { return e.FindObjectOfType<LobbyHooks>(); }
};

}  // namespace game
