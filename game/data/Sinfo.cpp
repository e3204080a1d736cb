/*
 * Keeps one pair of server addresses per engine, created with the defaults on first use. Both
 * setters pass their text through NormalizeAddress and store the result, or log an error and leave
 * the old address in place when it comes back empty.
 */
#include "game/data/Sinfo.h"

#include <memory>

#include "engine/core/Engine.h"

namespace game {

Sinfo& Sinfo::Get() { return Get(engine::Engine::Current()); }

Sinfo& Sinfo::Get(engine::Engine& engine) {
    if (Sinfo* s = engine.TryService<Sinfo>()) return *s;
    return engine.AddService(std::make_unique<Sinfo>());
}

std::string Sinfo::Get_Uri() { return Get().Uri; }
std::string Sinfo::Get_Cdn_Server() { return Get().Cdn_Server; }

std::string Sinfo::NormalizeAddress(std::string_view uri) {
    std::string_view rest;
    if (uri.starts_with("http://")) {
        rest = uri.substr(7);
    } else if (uri.starts_with("https://")) {
        rest = uri.substr(8);
    } else {
        return {};
    }
    const auto hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    if (host.empty() || host.find_first_of(" \t\r\n@") != std::string_view::npos) return {};
    // Page paths are appended to the stored text, so a query or fragment would swallow them;
    // blanks are refused anywhere in the address.
    if (uri.find_first_of("?# \t\r\n") != std::string_view::npos) return {};
    std::string out(uri);
    if (out.back() != '/') out.push_back('/');
    return out;
}

bool Sinfo::Set_Uri(std::string_view uri) {
    std::string normalized = NormalizeAddress(uri);
    engine::Engine& e = engine::Engine::Current();
    if (normalized.empty()) {
        e.log().Error("Server address refused (not an http:// or https:// address): " + std::string(uri));
        return false;
    }
    Get(e).Uri = std::move(normalized);
    return true;
}

bool Sinfo::Set_Cdn_Server(std::string_view uri) {
    std::string normalized = NormalizeAddress(uri);
    engine::Engine& e = engine::Engine::Current();
    if (normalized.empty()) {
        e.log().Error("File server address refused (not an http:// or https:// address): " + std::string(uri));
        return false;
    }
    Get(e).Cdn_Server = std::move(normalized);
    return true;
}

}  // namespace game
