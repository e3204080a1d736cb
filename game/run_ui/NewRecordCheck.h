#pragma once
// A trigger probe that travels with the rider: touching the record line (tagged "newRecord") tells
// the HUD that the rider has passed the stored record distance. Every other contact is ignored.
#include <string_view>

#include "engine/core/Component.h"

namespace game {

class NewRecordCheck : public engine::Cloneable<NewRecordCheck, engine::Behaviour> {
public:
    static constexpr std::string_view newRecordTag = "newRecord";

    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
