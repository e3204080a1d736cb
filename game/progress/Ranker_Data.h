#pragma once
// The view of one ranking row: the ranked user's character picture, sign-in mark, first-place
// mark, nickname, best distance and rank, and a verified mark when the server played the entry's
// run again and found it genuine.
//
// The widget fields are set by the scene; any left empty are found among the row's children by
// the field's name ("Char_Image", "Auth_Image", "Top_Score", "Nick", "Score", "Rank",
// "Verified_Mark"). A copy made
// by Instantiate points at the copies of the row's own widgets.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine::ui {
class Label;
class Sprite;
}  // namespace engine::ui

namespace game {

class Ranker_Data : public engine::Cloneable<Ranker_Data, engine::Behaviour> {
public:
    static constexpr std::string_view kAuthSpritePrefix = "ranking_social_";

    engine::Handle<engine::ui::Sprite> Char_Image;
    engine::Handle<engine::ui::Sprite> Auth_Image;
    engine::Handle<engine::ui::Sprite> Top_Score;
    engine::Handle<engine::ui::Label> Nick;
    engine::Handle<engine::ui::Label> Score;
    engine::Handle<engine::ui::Label> Rank;
    engine::Handle<engine::ui::Sprite> Verified_Mark;
    static constexpr std::string_view kVerifiedSprite = "badge_verified";

    void Awake() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // Fills the row from one ranking entry {"Rank", "Score", "Char_Id", "User_Nick", "Auth_Type"},
    // and the optional "Verified" (1: the mark shows; absent or anything else: it does not).
    // The entry comes from the server: when it is not an object or a key is missing or of the wrong
    // kind, the row is left as it was, an error line is logged and the result is false.
    bool Set_Data(const nlohmann::json& entry);
    // The row of a missing user: "-", "-", "---", no first-place mark, no pictures.
    void None_User();

    // Finds the unset widget fields among the children by name.
    void Bind();

    // The best distance as the row shows it: digits grouped by thousands with commas, no digits for
    // 0, then "M" ("1,234,567M", "M").
    static std::string FormatScore(std::int64_t score);
    // "ranking_social_" + "guest" / "gp" / "f" / "a" for sign-in kinds 0-3; empty for any other.
    static std::string AuthSprite(std::int64_t authType);
};

}  // namespace game
