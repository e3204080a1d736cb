#pragma once
// The purpose of an ad: what a watched rewarded ad pays for.
#include <string_view>

namespace game {

enum class Ad_Type : int {
    Null = -1,          // no rewarded ad in progress
    Quest_Refresh = 0,  // refreshes one daily quest slot
    ReStart = 1,        // the continue after a death
    Double_Gold = 2,    // starts a gold buff
    Regularly = 3,      // nothing is granted
    Full_Ad = 4,        // the full-screen ad after some run results
};

// The member name ("Quest_Refresh"); "Null" for a value that is not a member.
constexpr std::string_view Ad_TypeName(Ad_Type type) {
    switch (type) {
        case Ad_Type::Quest_Refresh: return "Quest_Refresh";
        case Ad_Type::ReStart: return "ReStart";
        case Ad_Type::Double_Gold: return "Double_Gold";
        case Ad_Type::Regularly: return "Regularly";
        case Ad_Type::Full_Ad: return "Full_Ad";
        case Ad_Type::Null: break;
    }
    return "Null";
}

}  // namespace game
