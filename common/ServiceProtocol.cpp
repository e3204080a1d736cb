#include "common/ServiceProtocol.h"

namespace common {
namespace {

using K = FieldKind;

constexpr FormField kAdStart[] = {{field::User_Code, K::Text, {}}, {servicefield::Ad_Type, K::Integer, {}}};
constexpr FormField kAdFinish[] = {{field::User_Code, K::Text, {}}, {servicefield::Ad_Token, K::Text, {}}};
constexpr FormField kEvents[] = {{field::User_Code, K::Text, {}}, {servicefield::Events, K::Json, {}}};
constexpr FormField kRunReplay[] = {{field::User_Code, K::Text, {}}, {servicefield::Replay, K::Text, {}}};

constexpr Command kServiceCommands[] = {
    {Protocol::Null, "Ad_Start", servicepath::Ad_Start, kAdStart, false},
    {Protocol::Null, "Ad_Finish", servicepath::Ad_Finish, kAdFinish, false},
    {Protocol::Null, "Events", servicepath::Events, kEvents, false},
    {Protocol::Null, "Run_Replay", servicepath::Run_Replay, kRunReplay, false},
};

}  // namespace

std::span<const Command> ServiceCommands() { return kServiceCommands; }

const Command* FindServiceCommandByPath(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (const auto& c : kServiceCommands)
        if (c.path == path) return &c;
    return nullptr;
}

}  // namespace common
