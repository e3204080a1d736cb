/*
 * Runs the game's conversation with its server: it holds the user record, builds and posts the
 * requests and hands the replies to their owners. A Protocol_ operation calls Request, which
 * starts Init_Protocol; that builds the form, posts it and starts Send, which passes the reply
 * through on_recv to Route. Forms are filled from the record, so Set_User_Id has to run before a
 * request that carries the identity. A recorded run adds a step: Request_Run_Ticket starts a
 * ticket request, and Post_Replay must get the replay accepted before the cleared game is
 * reported.
 */
#include "game/net/NetworkingManager.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/ServiceProtocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "game/data/ChaManager.h"
#include "game/data/Sinfo.h"
#include "game/net/LobbyHooks.h"
#include "game/net/ReplyValues.h"
#include "game/net/UserDataReply.h"
#include "game/progress/QuestManager.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/GoogleAdManager.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "game/shell/GameManager.h"
#include "game/shell/MsgManager.h"

namespace game {

namespace {

namespace f = common::field;

MsgManager& Msg() { return MsgManager::Instance(); }

// The enum's number as text. The same number is stored in the IsAuth preference, so renumbering
// Auth_Type changes both what is sent and what is read back on the device.
std::string AuthText(Auth_Type a) { return std::to_string(static_cast<int>(a)); }

}  // namespace

NetworkingManager& NetworkingManager::Instance() { return engine::Engine::Current().GetManager<NetworkingManager>(); }

void NetworkingManager::Awake() {
    // The quest manager reaches the record, the full-screen ad and the game service through its hooks.
    QuestHooks& hooks = QuestManager::Instance().Hooks;
    // The hook can outlive this manager, so it holds a handle and answers null once the manager is
    // gone.
    hooks.User = [self = handleAs<NetworkingManager>()]() -> User_Info* {
        NetworkingManager* m = self.get();
        return m != nullptr ? &m->user : nullptr;
    };
    hooks.Show_Full_Ads = [] { GoogleAdManager::Instance().Show_Full_Ads(); };
    hooks.Report_Achievement = [](std::string_view id) { ReportAchievement(id); };
}

void NetworkingManager::Start() { engine().log().Info("Network Manager Initiate."); }

// The argument is ignored: the identity in the request comes from the record, so that has to be
// set first.
void NetworkingManager::Init(int /*AuthType*/) { Protocol_User_Data(); }

// Gives 0 for no connection, 1 for a local network and 2 for a carrier network. The last return
// covers a value outside the enum and counts it as no connection.
int NetworkingManager::CheckNetwork() const {
    switch (engine().Service<engine::Device>().Reachability()) {
        case engine::NetworkReachability::NotReachable: return 0;
        case engine::NetworkReachability::ViaLocalArea: return 1;
        case engine::NetworkReachability::ViaCarrier: return 2;
    }
    return 0;
}

// ---- identity ------------------------------------------------------------------------------------

void NetworkingManager::Set_User_Id(const std::string& user_data, Auth_Type Type) {
    // Writes the identity into the record, then runs the shared sign-in steps at the end. A guest,
    // an unusable Facebook profile and an unhandled type return early, so they send no Auth_Change
    // and set neither IsAuth nor isAuthed.
    engine::Engine& e = engine();
    Msg().Switch_Loading_UI(false);
    const char* authedLine = nullptr;
    switch (Type) {
        case Auth_Type::Guest:
            // A guest is known by the device's identifier; user_data is not used.
            user.User_Code(e.Service<engine::Device>().UniqueIdentifier());
            user.Auth(Auth_Type::Guest);
            return;
        case Auth_Type::Google:
            user.User_Code(user_data);
            // Only a guest record changes its type here. One that already names an account type
            // keeps it, and Bearer_Token goes on choosing its service by that type.
            if (user.Auth() == Auth_Type::Guest) user.Auth(Auth_Type::Google);
            authedLine = "Google User Authed";
            break;
        case Auth_Type::FaceBook: {
            // The profile reply comes from outside: without a usable id the user stays unidentified.
            std::string why;
            const auto profile = reply_values::ParseJson(user_data, &why);
            std::optional<std::string> id;
            std::optional<std::string> mail;
            if (profile && profile->is_object()) {
                id = reply_values::JsonText(*profile, "id", &why);
                mail = reply_values::JsonText(*profile, "email", &why);
            } else if (profile) {
                why = "not a JSON object";
            }
            // The id must be readable and not empty; the mail must be readable but may be empty.
            // Nothing has been written to the record yet, so a refused profile leaves it as it
            // was.
            if (!id || id->empty() || !mail) {
                e.log().Error("Facebook profile cannot identify the user: " + (why.empty() ? "no id" : why));
                return;
            }
            user.User_Code(*id);
            if (user.Auth() == Auth_Type::Guest) user.Auth(Auth_Type::FaceBook);
            user.User_Email(*mail);
            authedLine = "Facebook User Authed";
            break;
        }
        case Auth_Type::Apple:
            user.User_Code(user_data);
            user.Auth(Auth_Type::Apple);
            authedLine = "Apple User Authed";
            break;
        default:
            return;
    }
    auto& prefs = e.Service<engine::Prefs>();
    // A stored 0 means that no account sign-in has been noted on this device, so this one is
    // reported as a sign-up and sent to the server. Later starts find the type's number here and
    // skip the block. The record is already filled at this point, as the Auth_Change form is built
    // from it.
    if (prefs.GetInt("IsAuth", 0) == 0) {
        AnalyticsManager::Instance().Sign_Up(static_cast<int>(Type));
        Protocol_Change_Auth();
        prefs.SetInt("IsAuth", static_cast<int>(Type));
    }
    GameManager::Instance().isAuthed = true;
    e.log().Info(authedLine);
}

// Gives the ID token of the service the record's type names. An empty result, as for a guest, an
// Apple user or a missing PlatformServices, makes the callers leave out the Authorization header.
std::string NetworkingManager::Bearer_Token() const {
    auto* services = engine().TryService<PlatformServices>();
    if (services == nullptr) return {};
    switch (user.Auth()) {
        case Auth_Type::Google: return services->Game().IdToken();
        case Auth_Type::FaceBook: return services->Facebook().IdToken();
        default: return {};
    }
}

// The Behaviour parameter is unused here and in the operations below: each request runs as a
// sequence of this manager, not of the caller.
void NetworkingManager::Protocol_Change_Auth(engine::Behaviour*) { Request(Protocol::Auth_Change, {}); }

// ---- request operations --------------------------------------------------------------------------

void NetworkingManager::Protocol_User_Data(engine::Behaviour*) { Request(Protocol::User_Data, {}); }

// The order of the values is a contract with BuildForm, which reads them by position.
// Protocol_Quest_Get(12, 1) passes {"12", "1"}: In_id takes slot 0 and isAd takes slot 1.
void NetworkingManager::Protocol_Quest_Get(int I_id, int isAd, engine::Behaviour*) {
    Request(Protocol::Quest_Get, {std::to_string(I_id), std::to_string(isAd)});
}

void NetworkingManager::Protocol_Quest_Set(engine::Behaviour*) {
    // The quest text is taken at the call and travels in slot 0. For other commands with a
    // Quest_Info field, BuildForm asks the quest manager itself.
    Request(Protocol::Quest_Set, {QuestManager::Instance().Show_Quest_Info()});
}

void NetworkingManager::Protocol_Quest_Clear(int I_id, engine::Behaviour*) {
    Request(Protocol::Quest_Clear, {std::to_string(I_id)});
}

void NetworkingManager::Protocol_Quest_List(engine::Behaviour*) { Request(Protocol::Quest_List, {}); }
void NetworkingManager::Protocol_WQuest_List(engine::Behaviour*) { Request(Protocol::WQuest_List, {}); }
void NetworkingManager::Protocol_Buy_Box(engine::Behaviour*) { Request(Protocol::Buy_Box, {}); }
void NetworkingManager::Protocol_Box_Open(engine::Behaviour*) { Request(Protocol::Box_Open, {}); }
void NetworkingManager::Protocol_Cheat_Gold(engine::Behaviour*) { Request(Protocol::Gold_Cheat, {}); }
void NetworkingManager::Protocol_Gold_Buff() { Request(Protocol::Gold_Buff, {}); }
void NetworkingManager::Protocol_Daily_Bonus() { Request(Protocol::L_Bonus, {}); }

void NetworkingManager::Protocol_Get_Ranking(const std::string& theme_id, engine::Behaviour*) {
    Request(Protocol::Get_Ranking, {theme_id});
}

void NetworkingManager::Protocol_Set_Nick(const std::string& Nick, engine::Behaviour*) {
    // The wanted name goes out as Request_Nick; the Nick and nickname fields still carry the
    // record's current name.
    Request(Protocol::Set_Nick, {Nick});
}

void NetworkingManager::Protocol_Friends_Ranking(const std::string& data, const std::string& Theme_Id,
                                                 engine::Behaviour*) {
    // The slots are in the opposite order to the parameters: BuildForm reads the theme from slot 0
    // and the friend data from slot 1.
    Request(Protocol::Friends_Ranking, {Theme_Id, data});
}

// Adds the run to the theme's distance on the device, then reports it to the server. The distance
// is saved before the request starts, so it counts even if the request fails.
void NetworkingManager::Protocol_Game_Clear(const std::string& Gold, const std::string& Score, engine::Behaviour*) {
    engine::Engine& e = engine();
    const int themeIndex = ChaManager::Instance().Current_Theme_ID;
    const std::string theme = std::to_string(themeIndex);

    // The theme's distance total, kept on the device.
    auto& prefs = e.Service<engine::Prefs>();
    // One key per theme: theme 2 is kept under "2Theme_meter". Changing the form of the key would
    // lose the totals already stored.
    const std::string key = theme + "Theme_meter";
    // A score that cannot be read as a number adds 0 metres here, while its text is still sent
    // unchanged.
    const int metres = reply_values::ParseInt(Score).value_or(0);
    // The sum is made in 64 bits and then limited to what the preference can hold: 2147483000 +
    // 1000 gives 2147484000, which is stored as 2147483647. A negative sum is stored as 0.
    const std::int64_t total = std::clamp<std::int64_t>(
        std::int64_t{prefs.GetInt(key, 0)} + metres, 0, std::numeric_limits<int>::max());
    prefs.SetInt(key, static_cast<int>(total));
    // Tests the total, not the crossing of the limit, so the achievement is reported again after
    // every later run in this theme.
    if (total >= kThemeMeterAchievement) ReportAchievement(service_ids::ThemeDistanceAchievement(themeIndex));

    // Slots 0 to 2 are gold, score and theme. A replay, if the source exists and gives one,
    // becomes slot 3, and Init_Protocol recognises a recorded run by that fourth value.
    std::vector<std::string> data{Gold, Score, theme};
    if (replay_source) {
        if (std::optional<std::string> replay = replay_source()) data.push_back(std::move(*replay));
    }
    Request(Protocol::Game_Clear, std::move(data));
}

void NetworkingManager::Social_Ranking_Result(bool success) {
    engine().log().Info(success ? "Successfully Upload Data." : "Failed Upload Data.");
}

// ---- the request and delivery sequences -----------------------------------------------------------

void NetworkingManager::Request(Protocol call, std::vector<std::string> data) {
    // The loading screen goes up at once, before the sequence has done any work, and on_recv takes
    // it down when the reply is handled. An unknown command shows no loading screen and is logged
    // by Init_Protocol.
    const common::Command* command = common::FindCommand(call);
    if (command != nullptr && command->showsLoading) Msg().Switch_Loading_UI(true);
    StartSequence("Init_Protocol", Init_Protocol(call, std::move(data), this));
}

std::optional<engine::HttpFields> NetworkingManager::BuildForm(const common::Command& command,
                                                               const std::vector<std::string>& data) {
    // Fills the fields in the order of the command table, from a constant, the record, the
    // managers or the caller's values. One field without a value gives up the whole form, so a
    // partly filled request is not posted.
    engine::Engine& e = engine();
    // The command's own arguments, in the order its request operation passes them.
    auto arg = [&](std::size_t i) -> std::optional<std::string> {
        // A slot the caller did not pass gives no value instead of reading past the end; the check
        // at the end of the loop turns that into an error.
        if (i < data.size()) return data[i];
        return std::nullopt;
    };
    engine::HttpFields form;
    for (const common::FormField& field : command.fields) {
        std::optional<std::string> value;
        const std::string_view n = field.name;
        if (field.constant) {
            // A constant wins over the name, so a field with a fixed value does not reach the
            // lookups below.
            value = std::to_string(*field.constant);
        } else if (n == f::User_Code) {
            value = user.User_Code();
        } else if (n == f::Auth_Type) {
            value = AuthText(user.Auth());
        } else if (n == f::In_id || n == f::In_ids) {
            value = arg(0);
        } else if (n == f::isAd) {
            value = arg(1);
        } else if (n == f::Quest_Info) {
            value = command.id == Protocol::Quest_Set ? arg(0) : QuestManager::Instance().Show_Quest_Info();
        } else if (n == f::Gold) {
            value = arg(0);
        } else if (n == f::Score) {
            value = arg(1);
        } else if (n == f::Theme) {
            // Game_Clear has gold and score in front of the theme, so its theme is in slot 2; the
            // ranking requests pass theirs in slot 0.
            value = command.id == Protocol::Game_Clear ? arg(2) : arg(0);
        } else if (n == f::Nick || n == f::nickname) {
            value = user.User_nick();
        } else if (n == f::Id) {
            value = user.User_id();
        } else if (n == f::Char_Id) {
            value = std::to_string(ChaManager::Instance().Current_Cha_ID);
        } else if (n == f::User_Mail) {
            value = user.User_Email();
        } else if (n == f::Unique_Code) {
            value = e.Service<engine::Device>().UniqueIdentifier();
        } else if (n == f::Request_Nick) {
            value = arg(0);
        } else if (n == f::data) {
            value = arg(1);
        }
        // Two cases end here: a field name without a branch above, and a value that was not
        // passed. With only {"12"}, for example, isAd asks for slot 1 and finds nothing.
        if (!value) {
            e.log().Error("Request " + std::string(command.name) + " lacks the value of " + std::string(n));
            return std::nullopt;
        }
        form.emplace_back(std::string(n), std::move(*value));
    }
    return form;
}

engine::Sequence NetworkingManager::Init_Protocol(Protocol call, std::vector<std::string> data, engine::Behaviour*) {
    engine::Engine& e = engine();
    const common::Command* command = common::FindCommand(call);
    // Some commands may have no path; they cannot be posted, so they stop here with a log line.
    if (command == nullptr || command->path.empty()) {
        e.log().Error("No request for command " + std::string(common::ProtocolName(call)));
        co_return;
    }
    const std::string base = Sinfo::Get_Uri();
    // Built before any side effect, so a request that lacks a value is not counted in the
    // analytics. It also fixes the values: changes to the record during the waits below do not
    // reach this form.
    std::optional<engine::HttpFields> form = BuildForm(*command, data);
    if (!form) co_return;

    // What goes with the request as it is built.
    switch (call) {
        case Protocol::Auth_Change: e.log().Info("User_Mail = " + user.User_Email()); break;
        case Protocol::Box_Open:
        // Opening and buying a box are both counted here, when the request goes out and not when
        // its reply arrives.
        case Protocol::Buy_Box: AnalyticsManager::Instance().Box_Buy(); break;
        case Protocol::Game_Clear: {
            // The fixed indices rely on Protocol_Game_Clear, which passes at least three values. A
            // new caller of this command has to do the same.
            const std::string& score = data[1];
            const std::string& theme = data[2];
            AnalyticsManager::Instance().Stage_Clear(score, theme, data[0]);
            GameService& social = PlatformServices::Of(e).Game();
            const int themeIndex = reply_values::ParseInt(theme).value_or(0);
            // The leaderboard id is asked for only with a signed-in player and a theme inside the
            // range. An unreadable theme becomes 0 and has to pass the same range test.
            if (social.IsAuthenticated() && themeIndex >= common::kThemeMin && themeIndex <= common::kThemeMax) {
                const std::int64_t metres = reply_values::ParseInt(score).value_or(0);
                social.ReportScore(metres, service_ids::ThemeLeaderboard(themeIndex),
                                   [h = handleAs<NetworkingManager>()](bool ok) {
                                       if (NetworkingManager* m = h.get()) m->Social_Ranking_Result(ok);
                                   });
            }
            break;
        }
        default: break;
    }

    // A recorded run's replay goes first; its Game_End waits for the server to have checked it.
    if (call == Protocol::Game_Clear && data.size() > 3) {
        // A sequence gives no value back to the one awaiting it, so Post_Replay reports its
        // verdict through this shared flag. It starts as false and turns true only when the replay
        // is accepted.
        auto accepted = std::make_shared<bool>(false);
        // The replay can be moved out because the form is already built and nothing reads data
        // after this.
        co_await Post_Replay(std::move(data[3]), accepted);
        // Post_Replay has already told the user what went wrong, so the result of the run is
        // dropped here without another message.
        if (!*accepted) co_return;
    }

    const std::string url = base + std::string(command->path);
    engine::HttpFields headers;
    // The token is fetched just before posting, after a possible wait for the replay check, so it
    // is the one valid for this moment.
    if (const std::string token = Bearer_Token(); !token.empty()) headers.emplace_back(kAuthorizationHeader, "Bearer " + token);
    // Recorded before posting, because the form and the headers are moved away in the next call.
    // Of the token, only its presence is kept, and the oldest entries are dropped once the limit
    // is passed.
    sent_.push_back({std::string(command->name), std::string(command->path), url, *form, e.time().frameCount,
                     !headers.empty()});
    while (sent_.size() > kSentRecordLimit) sent_.pop_front();

    std::shared_ptr<engine::HttpRequest> request =
        e.Service<engine::HttpClient>().PostGameForm(url, std::move(*form), std::move(headers));
    while (!request->isDone()) co_await engine::NextFrame();

    // A transport failure ends this request here: no handler runs, and the user gets the
    // forced-quit message with the error text.
    if (!request->ok()) {
        e.log().Error("Request " + std::string(command->name) + " failed: " + request->error);
        Msg().Message_On(request->error, Msg_Type::Force_Quit_By_Network);
        co_return;
    }
    // The reply is handled in a sequence of its own, and this one ends here.
    StartSequence("Send", Send(request->text, this, call));
}

// Starts the request and returns without waiting; Post_Replay collects the answer at the end of
// the run. A second call replaces a ticket that has not been collected.
void NetworkingManager::Request_Run_Ticket() {
    engine::Engine& e = engine();
    const std::string url = Sinfo::Get_Uri() + std::string(common::servicepath::Run_Start);
    engine::HttpFields headers;
    if (const std::string token = Bearer_Token(); !token.empty()) headers.emplace_back(kAuthorizationHeader, "Bearer " + token);
    // Not one of the numbered game requests: only a recording asks for a ticket, so a playback
    // never sends it, and counting it would put every later reply of the session one off.
    ticket_request = e.Service<engine::HttpClient>().PostForm(
        url, {{std::string(common::field::User_Code), user.User_Code()}}, std::move(headers));
}

// Posts the replay, with its ticket if there is one, and sets accepted only on success; every
// other way out leaves it false. The pending ticket is taken out of ticket_request first, so it
// cannot be used for a second run. The parameters are values because the sequence goes on across
// frames, after the caller's arguments may be gone.
engine::Sequence NetworkingManager::Post_Replay(std::string replay, std::shared_ptr<bool> accepted) {
    engine::Engine& e = engine();
    // The run's ticket, once its answer has come (a run is seldom shorter than that round trip).
    if (std::shared_ptr<engine::HttpRequest> ticket = std::exchange(ticket_request, nullptr)) {
        while (!ticket->isDone()) co_await engine::NextFrame();
        std::string text;
        if (ticket->ok()) {
            // Parsing is asked not to throw: broken JSON gives a discarded value that is not an
            // object, so text stays empty and the replay goes out as it is.
            const nlohmann::json j = nlohmann::json::parse(ticket->text, nullptr, false);
            if (j.is_object() && j.contains(common::servicereply::Run_Ticket) &&
                j[common::servicereply::Run_Ticket].is_string())
                text = j[common::servicereply::Run_Ticket].get<std::string>();
        } else {
            // Without its ticket the replay is still posted: a server that does not verify runs takes it.
            e.log().Error("Request Run_Start failed: " + ticket->error);
        }
        if (!text.empty() && ticket_writer) {
            // If the writer gives nothing back, the replay without the ticket is kept.
            if (std::optional<std::string> ticketed = ticket_writer(replay, text)) replay = std::move(*ticketed);
        }
    }
    const std::string url = Sinfo::Get_Uri() + std::string(common::servicepath::Run_Replay);
    // The replay is sent as Base64, so any byte in it fits into a text field.
    engine::HttpFields form{{std::string(common::field::User_Code), user.User_Code()},
                            {std::string(common::servicefield::Replay), common::EncodeBase64(replay)}};
    engine::HttpFields headers;
    if (const std::string token = Bearer_Token(); !token.empty()) headers.emplace_back(kAuthorizationHeader, "Bearer " + token);
    std::shared_ptr<engine::HttpRequest> request = e.Service<engine::HttpClient>().PostGameForm(url, form, headers);
    // Counts the posts, starting with the one above. With a limit of 3, a 503 answer to posts 1
    // and 2 leads to a wait and another post, and the answer to post 3 is final.
    for (int attempt = 1;; ++attempt) {
        while (!request->isDone()) co_await engine::NextFrame();
        // The checker was full: wait as the server asks and try again (the same request, as far as
        // a replay's count of them goes).
        if (request->status == 503 && attempt < kReplayTries) {
            co_await engine::WaitForSecondsRealtime(1.0);
            // The new request is made from the old one before the pointer is replaced, so the old
            // one is still alive while it is read.
            request = e.Service<engine::HttpClient>().PostGameFormAgain(*request);
            continue;
        }
        if (!request->ok()) {
            e.log().Error("Request Run_Replay failed: " + request->error);
            Msg().Message_On(request->error, Msg_Type::Force_Quit_By_Network);
            co_return;
        }
        // Either test is enough to refuse the run. Game replies meet the same two tests, the first
        // in Send and the second in on_recv.
        if (common::IsRejectedReply(request->text) || common::ContainsRejectionMarker(request->text)) {
            e.log().Error("Reply of Run_Replay rejects the client's data: " + request->text);
            Msg().Message_On(request->text, Msg_Type::Force_Quit_Cracking);
            co_return;
        }
        *accepted = true;
        co_return;
    }
}

engine::Sequence NetworkingManager::Send(std::string request, engine::Behaviour*, Protocol call) {
    // The reply travels with its command's name, which on_recv turns back into a Protocol, so both
    // lookups have to agree on the names.
    const std::pair<std::string, std::string> result{std::move(request), std::string(common::ProtocolName(call))};
    co_await engine::NextFrame();
    // Gold_Cheat is let through because its refusal should only switch the grant off; on_recv
    // passes it to RefuseCheat instead of ending the game.
    if (call != Protocol::Gold_Cheat && common::IsRejectedReply(result.first)) {
        engine().log().Error("Reply of " + result.second + " rejects the client's data.");
        Msg().Message_On(result.first, Msg_Type::Force_Quit_Cracking);
        co_return;
    }
    on_recv(result);
}

// ---- the dispatcher --------------------------------------------------------------------------------

void NetworkingManager::on_recv(const std::pair<std::string, std::string>& result) {
    // The single way into the handlers: it takes down the loading screen, stops replies with a
    // rejection marker and routes the rest. An exception from a handler is caught and becomes a
    // RejectReply.
    engine::Engine& e = engine();
    const std::string& text = result.first;
    const Protocol call = FindProtocol(result.second);
    const std::string name(common::ProtocolName(call));
    e.log().Info("Protocol Received : " + name + " : Data : " + text);
    // Done before the checks, so the loading screen is gone on each path below, including those
    // that show a message.
    Msg().Switch_Loading_UI(false);
    if (common::ContainsRejectionMarker(text)) {
        if (call == Protocol::Gold_Cheat) {
            RefuseCheat(text);
            return;
        }
        e.log().Error("Reply of " + name + " rejects the client's data.");
        Msg().Message_On(text, Msg_Type::Force_Quit_Cracking);
        return;
    }
    // A handler that meets a reply it cannot read must not take the game down with it.
    try {
        Route(call, text);
    } catch (const std::exception& ex) {
        RejectReply(call, ex.what());
    }
}

// For a reply that arrived but cannot be used. It shows the client kind of forced quit, while
// failed transport shows the network kind.
void NetworkingManager::RejectReply(Protocol call, const std::string& why) {
    engine().log().Error("Reply of " + std::string(common::ProtocolName(call)) + " cannot be read: " + why);
    Msg().Message_On(why, Msg_Type::Force_Quit_By_Client);
}

void NetworkingManager::RefuseCheat(const std::string& text) {
    engine::Engine& e = engine();
    e.log().Warning("Gold_Cheat refused by the server; the debug gold grant is off: " + text);
    // Stays off until user data is applied with Cheats equal to 1. The flag changes even when no
    // lobby is up to be told.
    cheats_allowed = false;
    if (LobbyHooks* l = LobbyHooks::Find(e)) l->Refuse_Cheat_Gold();
}

void NetworkingManager::Route(Protocol call, const std::string& text) {
    engine::Engine& e = engine();
    auto lobby = [&]() -> LobbyHooks* {
        // Looked up when the reply arrives, not when the request was sent, since the lobby can
        // come or go in between.
        LobbyHooks* l = LobbyHooks::Find(e);
        if (l == nullptr)
            e.log().Warning("Reply of " + std::string(common::ProtocolName(call)) + " dropped: the lobby is not up.");
        return l;
    };
    switch (call) {
        case Protocol::User_Data: Execute_User_Data(text); break;
        // The quest handlers leave the record as it was and answer false for a reply they cannot read.
        case Protocol::Quest_Get:
        case Protocol::Quest_Set:
        case Protocol::Quest_List:
            // The handler returns only false, so the reason given here points to the log, where
            // the quest manager has written the details.
            if (!QuestManager::Instance().Refresh_Quest_List(text)) RejectReply(call, "see the quest manager's error");
            break;
        case Protocol::Quest_Clear:
            if (!QuestManager::Instance().Execute_Quest_Clear(text)) RejectReply(call, "see the quest manager's error");
            break;
        case Protocol::Game_Clear:
            if (!QuestManager::Instance().Execute_Game_Clear(text)) RejectReply(call, "see the quest manager's error");
            break;
        case Protocol::WQuest_List:
            if (!QuestManager::Instance().Refresh_WQuest_List(text)) RejectReply(call, "see the quest manager's error");
            break;
        case Protocol::Auth_Change:
            // The content of this reply is not read; its arrival is enough to ask for the restart.
            if (LobbyHooks* l = lobby()) l->Show_ReStart_Panel();
            break;
        case Protocol::Box_Open:
        case Protocol::Buy_Box:
            if (LobbyHooks* l = lobby()) l->Execute_Open_Box(text);
            break;
        case Protocol::Gold_Cheat:
            if (LobbyHooks* l = lobby()) l->Execute_Cheat_Gold(text);
            break;
        case Protocol::Get_Ranking:
            if (LobbyHooks* l = lobby()) l->Set_Rank_Data(text);
            break;
        case Protocol::Set_Nick:
            if (LobbyHooks* l = lobby()) l->Execute_Set_Nick(text);
            break;
        case Protocol::Friends_Ranking:
            if (LobbyHooks* l = lobby()) l->Execute_Friends_Ranking(text);
            break;
        case Protocol::Gold_Buff:
            if (LobbyHooks* l = lobby()) l->Execute_Gold_Buff(text);
            break;
        case Protocol::L_Bonus:
            if (LobbyHooks* l = lobby()) l->Execute_Login_Bonus(text);
            break;
        case Protocol::Null:
        case Protocol::Conn_Test: break;  // no handler: dropped
    }
}

// ---- the user data ---------------------------------------------------------------------------------

void NetworkingManager::Execute_User_Data(const std::string& Result) {
    // Works in three steps: parse, check every id, apply. The checks come first so that a refused
    // reply leaves the record and the catalogue as they were, not half updated.
    engine::Engine& e = engine();
    UserDataParse parsed = ParseUserDataReply(Result);
    if (!parsed.reply) {
        RejectReply(Protocol::User_Data, parsed.error);
        return;
    }
    const UserDataReply& reply = *parsed.reply;

    // Everything the reply names must exist before any of it is applied.
    ChaManager& catalogue = ChaManager::Instance();
    QuestManager& quests = QuestManager::Instance();
    // Points into Master_Quests, so the result holds only as long as that list is not changed;
    // nothing here changes it.
    auto masterQuest = [&](int id) -> const Quest_Info* {
        for (const Quest_Info& q : quests.Master_Quests)
            if (q.ID == id) return &q;
        return nullptr;
    };
    for (int id : reply.characters) {
        if (catalogue.Find_Cha(id) == nullptr) {
            RejectReply(Protocol::User_Data, "character " + std::to_string(id) + " is not in the catalogue");
            return;
        }
    }
    for (int id : reply.effects) {
        if (catalogue.Find_Tail(id) == nullptr) {
            RejectReply(Protocol::User_Data, "tail effect " + std::to_string(id) + " is not in the catalogue");
            return;
        }
    }
    for (const auto& q : reply.quests) {
        // Blank entries and entries with Id 0 have no master quest to look for, so they pass. The
        // apply step treats the same two cases separately.
        if (!q.blank && q.Id != 0 && masterQuest(q.Id) == nullptr) {
            RejectReply(Protocol::User_Data, "quest " + std::to_string(q.Id) + " is not in the quest list");
            return;
        }
    }

    // Apply.
    const common::DateTime now = common::DateTimeFromSystem(e.Service<engine::Device>().UtcNow());
    // If the reply has several entries, the last one wins. With none, the user fields and
    // cheats_allowed keep their values, though the rest of the reply is still applied.
    for (const auto& info : reply.userInfos) {
        user.User_id(info.Id);
        user.User_nick(info.Nick);
        user.User_Gold(info.Gold);
        user.User_Cash(info.Cash);
        user.Box_count(info.Box_Count);
        // The three packs do not follow the order of the setters by name: pack_1 is double gold,
        // pack_2 restart and pack_3 quest reset.
        user.Double_gold(info.pack_1);
        user.Restart(info.pack_2);
        user.Quest_reset(info.pack_3);
        user.No_ads(info.No_Ads);
        // This is the device's UTC clock when the reply is applied, not a time from the server.
        user.Regularly_Time(now);
        user.Daily_reward(info.Daily_Reward);
        cheats_allowed = info.Cheats == 1;
        // A missing time leaves the earlier one in the record; it does not clear it. The same goes
        // for Ref_Time.
        if (info.Gold_buff) user.Buff_Time(*info.Gold_buff);
        if (info.Ref_Time) user.Refreshed_Time(*info.Ref_Time);
        user.Theme_Top_Score(std::vector<ObscuredInt>(info.Theme_Top_Score.begin(), info.Theme_Top_Score.end()));
    }
    // Only marks what the reply names as owned; something owned before but absent from the reply
    // keeps its mark.
    for (int id : reply.characters) catalogue.Set_Cha_Got(id);
    for (int id : reply.effects) catalogue.Set_Tail_Got(id);

    std::vector<Quest_Info> list;
    list.reserve(reply.quests.size());
    // Each reply entry gives exactly one list entry, so positions are kept: quest 3, a blank and
    // quest 5 become three entries with a default one in the middle.
    for (const auto& q : reply.quests) {
        Quest_Info entry;
        if (!q.blank) {
            if (q.Id != 0) {
                // The copy keeps this user's progress out of the shared master quest. The pointer
                // cannot be null, because the check above has refused unknown ids.
                entry = masterQuest(q.Id)->Clone();
                entry.Current_Count = q.Value;
            }
            // Set for Id 0 as well: such an entry has default quest data but keeps its own I_Id
            // and dates.
            entry.I_Id = q.I_id;
            entry.Receive_Date = q.Date;
            entry.Cleared_Date = q.Cleared_Date;
        }
        list.push_back(std::move(entry));
    }
    user.Receive_Quests(std::move(list));
    // Set after the whole record is in place, so whoever sees it true finds complete data.
    data_loaded = true;

    // While the game is still loading, the displays are left alone; afterwards a lobby on show has
    // to be told, as its numbers may be old.
    if (GameManager::Instance().Load_Complete) {
        if (LobbyHooks* l = LobbyHooks::Find(e)) {
            l->Refresh_Box_Count();
            l->Refresh_Gold();
        }
    }
}

}  // namespace game
