/*
 * Fills one ranking row's widgets from a server entry, or with placeholders for a missing user.
 * Set_Data reads and checks the required values before it touches a widget, so a refused entry
 * cannot leave the row half filled. Both filling methods call Bind first, so a row can be filled
 * before its Awake has run. Each widget is tested before use, so a row lacking one still shows the
 * others.
 */
#include "game/progress/Ranker_Data.h"

#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "game/data/DataManager.h"
#include "game/data/DataSheet.h"

namespace game {

namespace {

// A field that is already set wins over the lookup, which makes repeated binding harmless. When
// the child or its W component is absent the field stays empty, and the next Bind tries again.
template <class W>
void BindByName(engine::Handle<W>& field, engine::Transform& root, std::string_view name) {
    if (field) return;
    if (engine::Transform* child = root.Find(name)) {
        if (W* w = child->object().GetComponent<W>()) field = w->template handleAs<W>();
    }
}

// A whole number as the server may send it: a JSON integer or decimal text (32-bit range).
std::optional<std::int64_t> ReadWhole(const nlohmann::json& v) {
    // A JSON 3.0 is a floating-point number, not an integer, so it falls through to nullopt; 3 and
    // the text "3" both give 3.
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return n;
    }
    if (v.is_string()) {
        if (const auto n = ParseCellInt(v.get_ref<const std::string&>())) return *n;
    }
    return std::nullopt;
}

}  // namespace

// Each widget handle needs its line here: one left out would keep pointing at the original row's
// widget, and filling the copy would change the original.
void Ranker_Data::RemapReferences(const engine::CloneMap& map) {
    map.Remap(Char_Image);
    map.Remap(Auth_Image);
    map.Remap(Top_Score);
    map.Remap(Nick);
    map.Remap(Score);
    map.Remap(Rank);
    map.Remap(Verified_Mark);
}

void Ranker_Data::Awake() { Bind(); }

void Ranker_Data::Bind() {
    engine::Transform& root = transform();
    BindByName(Char_Image, root, "Char_Image");
    BindByName(Auth_Image, root, "Auth_Image");
    BindByName(Top_Score, root, "Top_Score");
    BindByName(Nick, root, "Nick");
    BindByName(Score, root, "Score");
    BindByName(Rank, root, "Rank");
    BindByName(Verified_Mark, root, "Verified_Mark");
}

std::string Ranker_Data::FormatScore(std::int64_t score) {
    std::string out;
    if (score != 0) {
        const bool negative = score < 0;
        // Work on the magnitude as unsigned so that the lowest value does not overflow.
        std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(score) : static_cast<std::uint64_t>(score);
        const std::string digits = std::to_string(magnitude);
        // The first group takes the digits left over from groups of three, or three when none are
        // left over. For 1234567 the lead is 1, giving "1", then ",234" and ",567"; for 123456 it
        // is 3, which avoids a leading comma.
        const std::size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
        out = digits.substr(0, lead);
        for (std::size_t i = lead; i < digits.size(); i += 3) {
            out += ',';
            out.append(digits, i, 3);
        }
        // The sign goes in after grouping so that it is not counted as a digit: -123456 gives
        // "-123,456".
        if (negative) out.insert(out.begin(), '-');
    }
    out += "M";
    return out;
}

// The sign-in number is the index into kSuffix, so the order of the suffixes matters and the range
// test must change with their count.
std::string Ranker_Data::AuthSprite(std::int64_t authType) {
    static constexpr const char* kSuffix[] = {"guest", "gp", "f", "a"};
    if (authType < 0 || authType > 3) return {};
    return std::string(kAuthSpritePrefix) + kSuffix[authType];
}

bool Ranker_Data::Set_Data(const nlohmann::json& entry) {
    engine::Log& log = engine().log();
    auto refuse = [&](const std::string& why) {
        log.Error("Ranking entry not shown: " + why);
        return false;
    };
    if (!entry.is_object()) return refuse("the entry is not a JSON object");
    auto whole = [&](const char* key) -> std::optional<std::int64_t> {
        auto it = entry.find(key);
        if (it == entry.end()) return std::nullopt;
        return ReadWhole(*it);
    };
    // From here to the nickname test nothing is written to the row; a new required key belongs in
    // this stretch.
    const auto score = whole("Score");
    if (!score) return refuse("Score is missing or not a whole number");
    const auto rank = whole("Rank");
    if (!rank) return refuse("Rank is missing or not a whole number");
    const auto charId = whole("Char_Id");
    if (!charId) return refuse("Char_Id is missing or not a whole number");
    const auto authType = whole("Auth_Type");
    if (!authType) return refuse("Auth_Type is missing or not a whole number");
    auto nickIt = entry.find("User_Nick");
    if (nickIt == entry.end() || !nickIt->is_string()) return refuse("User_Nick is missing or not a text");

    Bind();
    if (Char_Image) {
        // A character id that the table does not know gives an empty sprite name, which hides the
        // picture below.
        const auto image = DataManager::GetValue(ETABLE::ChaList, std::to_string(*charId), "image_name");
        Char_Image->spriteName(image.value_or(std::string()));
        // A row with no picture shows none, rather than an unskinned sprite.
        Char_Image->object().SetActive(!Char_Image->spriteName().empty());
    }
    if (Rank) Rank->text(std::to_string(*rank));
    if (*rank != 1 && Top_Score) Top_Score->object().SetActive(false);
    if (Score) Score->text(FormatScore(*score));
    if (Nick) Nick->text(nickIt->get<std::string>());
    const std::string auth = AuthSprite(*authType);
    if (!auth.empty() && Auth_Image) Auth_Image->spriteName(auth);
    if (Auth_Image) Auth_Image->object().SetActive(!Auth_Image->spriteName().empty());
    if (Verified_Mark) {
        // Read this late because it is optional: a missing or unreadable value hides the mark and
        // does not refuse the entry.
        const auto verified = whole("Verified");
        Verified_Mark->object().SetActive(verified && *verified == 1);
    }
    return true;
}

// Overwrites what an earlier Set_Data may have left, so a reused row does not keep the last user's
// pictures or marks.
void Ranker_Data::None_User() {
    Bind();
    if (Rank) Rank->text("-");
    if (Nick) Nick->text("-");
    if (Score) Score->text("---");
    if (Top_Score) Top_Score->object().SetActive(false);
    if (Verified_Mark) Verified_Mark->object().SetActive(false);
    if (Auth_Image) {
        Auth_Image->spriteName("");
        Auth_Image->object().SetActive(false);
    }
    if (Char_Image) {
        Char_Image->spriteName("");
        Char_Image->object().SetActive(false);
    }
}

}  // namespace game
