#pragma once
// What the loading sequence asks of the sign-in and protocol layer, which sits above the shell: the
// reachability check, the sign-ins, the guest identity, the user-data request and whether its reply
// has been applied. The composition root registers the implementation as an engine service; the
// shell never includes the protocol client's code.
#include <string>

#include "engine/core/Engine.h"

namespace game {

class AccountLoader {
public:
    virtual ~AccountLoader() = default;

    // 0 when the network is unreachable.
    virtual int CheckNetwork() = 0;
    // Starts the Facebook or the Google Play sign-in; each marks the game authed when it succeeds.
    virtual void Auth_FaceBook() = 0;
    virtual void Auth_Google() = 0;
    // Signs in as a guest with the device's identifier.
    virtual void Set_Guest_Id(const std::string& deviceId) = 0;
    // Requests the user data for the sign-in kind.
    virtual void Init(int authType) = 0;
    // The user data has arrived and been applied.
    virtual bool check_data_load() = 0;

    // The registered loader; throws std::logic_error naming the type when none is wired.
    static AccountLoader& Of(engine::Engine& e) { return e.Service<AccountLoader>(); }
};

}  // namespace game
