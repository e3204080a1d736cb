#pragma once
// The game server's addresses: the base address the protocol client appends its page paths to,
// and the file server for table files (kept, not read). Settings fixed at start by the program
// (the embedded server's loopback address, or --server); the store is per engine.
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace game {

class Sinfo {
public:
    static constexpr std::string_view kDefaultUri = "http://127.0.0.1:8080/";
    static constexpr std::string_view kDefaultCdn = "http://127.0.0.1:8080/cdn/";

    std::string Uri{kDefaultUri};
    std::string Cdn_Server{kDefaultCdn};

    // The running engine's addresses (created with the defaults on first use).
    static Sinfo& Get();
    static Sinfo& Get(engine::Engine& engine);

    static std::string Get_Uri();
    static std::string Get_Cdn_Server();

    // Sets the base address: an "http://" or "https://" address with a host; a missing final "/"
    // is added. False (nothing changes, an error line) for anything else.
    static bool Set_Uri(std::string_view uri);
    static bool Set_Cdn_Server(std::string_view uri);

    // The address in the stored form ("http://host:port/"), or empty when it is not an HTTP address.
    static std::string NormalizeAddress(std::string_view uri);
};

}  // namespace game
