#pragma once
// The game's only way to the game server. Holds the one user record, turns each server command into
// an HTTP form request, waits for the reply, stops the game when the network fails or the server
// rejects the client, and hands every reply to the handler that owns its command. Also identifies
// the user after sign-in, reports a change of sign-in kind, and does the bookkeeping that goes with
// sending a run's result.
//
// Each request is a timed sequence of its own: post the form, poll until it has finished, then one
// frame later route the reply through the one dispatcher on_recv. Requests are not queued.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Protocol.h"
#include "engine/core/Component.h"
#include "engine/platform/HttpRequest.h"
#include "game/progress/User_Info.h"

namespace game {

using Protocol = common::Protocol;

class NetworkingManager : public engine::Cloneable<NetworkingManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "NetworkingManager";
    // Distance total (per theme) at which the theme's distance achievement is reported.
    static constexpr int kThemeMeterAchievement = 25000;
    // How many sent requests the record of sent requests keeps (the oldest go first).
    static constexpr std::size_t kSentRecordLimit = 256;

    // One request as it was posted (for the dump and tests).
    struct SentRequest {
        std::string command;  // the member name
        std::string path;     // relative to the base address
        std::string url;      // the whole address
        engine::HttpFields fields;
        std::uint64_t frame = 0;
        bool bearer = false;  // it carried the signed-in user's ID token
    };
    // The header that shows the game server who signed in: "Authorization: Bearer <ID token>".
    static constexpr const char* kAuthorizationHeader = "Authorization";

    // The single instance; created on an object named "NetworkingManager" when there is none.
    static NetworkingManager& Instance();

    NetworkingManager() = default;
    // A copy gets a fresh record (there is only ever one user).
    NetworkingManager(const NetworkingManager& o) : engine::Cloneable<NetworkingManager, engine::Behaviour>(o) {}

    // The user record. Every part reads and writes it here and keeps no copy.
    User_Info& User() { return user; }
    const User_Info& User() const { return user; }

    // Whether the server grants gold on Gold_Cheat (from the user data; false until it has come, and
    // false again once the server has refused a grant).
    bool Cheats_Allowed() const { return cheats_allowed; }

    // Sends User_Data. The argument is not used.
    void Init(int AuthType);
    // The user data has been applied.
    bool check_data_load() const { return data_loaded; }
    // 0 = no network, 1 = over a local-area network (Wi-Fi), 2 = over the carrier's data network.
    int CheckNetwork() const;

    // Identifies the user after sign-in: the device id for a guest, the service's identity otherwise
    // (for Facebook, `user_data` is the profile reply). The first social sign-in on the device moves the
    // server account to it (Auth_Change) and records the kind in the preference IsAuth.
    void Set_User_Id(const std::string& user_data, Auth_Type Type);
    // Sends Auth_Change (shows the loading indicator).
    void Protocol_Change_Auth(engine::Behaviour* Receiver = nullptr);

    // ---- requests, one per command. `Receiver` is accepted and ignored: every reply comes back to
    // on_recv. The commands marked in the protocol table show the loading indicator first.
    void Protocol_User_Data(engine::Behaviour* Receiver = nullptr);
    void Protocol_Quest_Get(int I_id, int isAd, engine::Behaviour* Receiver = nullptr);
    void Protocol_Quest_Set(engine::Behaviour* Receiver = nullptr);
    void Protocol_Quest_Clear(int I_id, engine::Behaviour* Receiver = nullptr);
    void Protocol_Quest_List(engine::Behaviour* Receiver = nullptr);
    void Protocol_WQuest_List(engine::Behaviour* Receiver = nullptr);
    void Protocol_Buy_Box(engine::Behaviour* Receiver = nullptr);
    void Protocol_Box_Open(engine::Behaviour* Receiver = nullptr);
    void Protocol_Cheat_Gold(engine::Behaviour* Receiver = nullptr);
    // `Gold` and `Score` are decimal texts (the run's coins and whole metres).
    void Protocol_Game_Clear(const std::string& Gold, const std::string& Score, engine::Behaviour* Receiver = nullptr);
    void Protocol_Get_Ranking(const std::string& theme_id, engine::Behaviour* Receiver = nullptr);
    void Protocol_Set_Nick(const std::string& Nick, engine::Behaviour* Receiver = nullptr);
    void Protocol_Friends_Ranking(const std::string& data, const std::string& Theme_Id,
                                  engine::Behaviour* Receiver = nullptr);
    void Protocol_Gold_Buff();
    void Protocol_Daily_Bonus();  // sends L_Bonus

    // The request sequence: builds the form of `call` from `data` and the record, posts it, waits for
    // it to finish; an error shows the forced-quit popup, a reply goes on to Send.
    engine::Sequence Init_Protocol(Protocol call, std::vector<std::string> data, engine::Behaviour* Receiver = nullptr);
    // The delivery sequence: one frame later, a whole-reply rejection shows the cracking popup (a
    // refused Gold_Cheat only turns the grant off: it is a debug aid, not the player's data);
    // anything else goes to on_recv.
    engine::Sequence Send(std::string request, engine::Behaviour* Receiver, Protocol call);
    // The member whose name is `name` exactly; Null when none is.
    static Protocol FindProtocol(std::string_view name) { return common::FindProtocol(name); }
    // The dispatcher: `result` is (reply text, command member name).
    void on_recv(const std::pair<std::string, std::string>& result);
    // Completion of a leaderboard score report.
    void Social_Ranking_Result(bool success);

    // Applies a user-data reply (the only XML reply). A reply that cannot be read changes nothing,
    // logs why, and ends the game through the client-patch popup; the loading never waits forever.
    void Execute_User_Data(const std::string& Result);

    // Where the replay of the run that is ending comes from: called as the run's result is sent,
    // it answers the replay's bytes, or nothing when the run was not recorded. A recorded run's
    // replay is posted (ZB_Replay/Run_Replay) and answered before its Game_End goes out, so a
    // server that verifies runs has checked it by then.
    using ReplaySource = std::function<std::optional<std::string>()>;
    void SetReplaySource(ReplaySource source) { replay_source = std::move(source); }
    // As a recorded run starts: asks the server for the run's ticket (ZB_Replay/Run_Start). Its
    // answer comes while the run is played; the run's replay is posted with it written in (by the
    // ticket writer: the replay's format is its recorder's business). A server that verifies runs
    // takes a replay only with an unused ticket of the account. A ticket replaces any earlier one.
    void Request_Run_Ticket();
    // Writes a ticket (32 hexadecimal digits) into a replay's bytes; nullopt when it cannot.
    using TicketWriter = std::function<std::optional<std::string>(const std::string& replay, const std::string& ticket)>;
    void SetTicketWriter(TicketWriter writer) { ticket_writer = std::move(writer); }
    // Times a replay post is tried while the server's checker is busy (status 503).
    static constexpr int kReplayTries = 5;
    // The signed-in user's ID token for the sign-in kind of the record (Google: the game service,
    // FaceBook: Facebook); empty for a guest or when the service gives none.
    std::string Bearer_Token() const;

    // The requests posted so far (the newest kSentRecordLimit).
    const std::deque<SentRequest>& sentRequests() const { return sent_; }

    void Awake() override;
    void Start() override;

private:
    // Shows the loading indicator when the command asks for it, then starts its request sequence.
    void Request(Protocol call, std::vector<std::string> data);
    // The form of a command, in the protocol's field order; nullopt (logged) when `data` lacks a value.
    std::optional<engine::HttpFields> BuildForm(const common::Command& command, const std::vector<std::string>& data);
    // Routes a reply to its handler (inside on_recv).
    void Route(Protocol call, const std::string& text);
    // A reply this client cannot read: logged, and the game ends through the client-patch popup.
    void RejectReply(Protocol call, const std::string& why);
    // A refused Gold_Cheat: logged, the grant marked off and taken off the lobby; nothing ends.
    void RefuseCheat(const std::string& text);

    User_Info user;
    bool data_loaded = false;
    bool cheats_allowed = false;
    std::deque<SentRequest> sent_;
    ReplaySource replay_source;
    TicketWriter ticket_writer;
    // The run ticket asked for as the current run started (its reply, once done), used by the next
    // replay post. It is a secret of the account: it is never logged or recorded.
    std::shared_ptr<engine::HttpRequest> ticket_request;
    // Posts a run's replay and waits for the answer; false (the game already quitting through the
    // network or cracking popup) when it was not accepted.
    engine::Sequence Post_Replay(std::string replay, std::shared_ptr<bool> accepted);
};

}  // namespace game
