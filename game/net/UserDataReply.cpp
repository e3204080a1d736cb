/*
 * Reads the XML user-data reply into a UserDataReply, or reports why it cannot. ParseUserDataReply
 * checks the size, parses the XML, checks the root and walks the elements beneath it, choosing a
 * reader by element name. Several attributes hold JSON text, which the readers parse in turn
 * through reply_values. Any reader that meets a bad value throws Failure, which ends the walk and
 * becomes the error text, so the caller gets a whole reply or none.
 */
#include "game/net/UserDataReply.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "common/Protocol.h"
#include "game/net/ReplyValues.h"

namespace game {

namespace {

namespace u = common::userdata;
namespace r = common::reply;
using reply_values::JsonDate;
using reply_values::JsonInt;
using reply_values::ParseInt;
using reply_values::ParseJson;

// Thrown by the readers below and caught in ParseUserDataReply; it must not leave this file's
// functions by any other way.
struct Failure {
    std::string what;
};

// The end is found from the last non-blank character: for "  ab " the start is 2, the last is 3,
// and the length is 3 - 2 + 1 = 2. Text of blanks alone gives an empty view.
std::string_view Trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// pugixml looks names up by null-terminated string, which a string_view does not promise, hence
// the copy.
std::string Name(std::string_view v) { return std::string(v); }

// An attribute that is present but empty fails too, because ParseInt refuses empty text.
int RequiredInt(const pugi::xml_node& e, std::string_view name) {
    const pugi::xml_attribute a = e.attribute(Name(name).c_str());
    if (!a) throw Failure{Name(e.name()) + " has no " + Name(name) + " attribute"};
    const auto v = ParseInt(a.value());
    if (!v) throw Failure{Name(e.name()) + " " + Name(name) + " is not a whole number: \"" + a.value() + "\""};
    return *v;
}

// The default covers absence only; a malformed value still fails the whole reply.
int OptionalInt(const pugi::xml_node& e, std::string_view name, int absent) {
    if (!e.attribute(Name(name).c_str())) return absent;
    return RequiredInt(e, name);
}

// Absent or empty gives nullopt, not the minimum date-time that JsonDate would give, so the caller
// can tell that no date was sent.
std::optional<common::DateTime> OptionalDate(const pugi::xml_node& e, std::string_view name) {
    const std::string_view text = e.attribute(Name(name).c_str()).value();  // absent reads as empty
    if (text.empty()) return std::nullopt;
    if (auto t = common::ParseDateTime(text)) return t;
    throw Failure{Name(e.name()) + " " + Name(name) + " is not a date-time: \"" + Name(text) + "\""};
}

// An absent attribute reads as empty text, which is not JSON, and so fails. Callers that allow a
// blank attribute must test for it first.
nlohmann::json JsonAttribute(const pugi::xml_node& e, const std::string& name) {
    std::string why;
    auto j = ParseJson(e.attribute(name.c_str()).value(), &why);
    if (!j) throw Failure{Name(e.name()) + " " + name + ": " + why};
    if (!j->is_object()) throw Failure{Name(e.name()) + " " + name + " is not a JSON object"};
    return std::move(*j);
}

// Turns a reader's nullopt into a Failure, with `where` naming the element and attribute. A
// missing key does not fail: it gives 0.
int Int(const nlohmann::json& object, std::string_view key, const std::string& where) {
    std::string why;
    const auto v = JsonInt(object, key, &why);
    if (!v) throw Failure{where + ": " + why};
    return *v;
}

common::DateTime Date(const nlohmann::json& object, std::string_view key, const std::string& where) {
    std::string why;
    const auto v = JsonDate(object, key, &why);
    if (!v) throw Failure{where + ": " + why};
    return *v;
}

// Id and Nick may be absent and then read as empty, but a missing number such as Gold fails the
// reply.
UserDataReply::UserInfo ReadUserInfo(const pugi::xml_node& e) {
    UserDataReply::UserInfo info;
    info.Id = e.attribute(Name(u::Id).c_str()).value();
    info.Nick = e.attribute(Name(u::Nick).c_str()).value();
    info.Gold = RequiredInt(e, u::Gold);
    info.Cash = RequiredInt(e, u::Cash);
    info.Box_Count = RequiredInt(e, u::Box_Count);
    info.pack_1 = RequiredInt(e, u::pack_1);
    info.pack_2 = RequiredInt(e, u::pack_2);
    info.pack_3 = RequiredInt(e, u::pack_3);
    info.No_Ads = RequiredInt(e, u::No_Ads);
    info.Daily_Reward = RequiredInt(e, u::Daily_Reward);
    info.Cheats = OptionalInt(e, u::Cheats, 0);
    info.Gold_buff = OptionalDate(e, u::Gold_buff);
    info.Ref_Time = OptionalDate(e, u::Ref_Time);
    for (int theme = common::kThemeMin; theme <= common::kThemeMax; ++theme) {
        const std::string attr = common::ThemeRankAttribute(theme);
        // A blank rank leaves that theme's score at its initial value.
        if (std::string_view(e.attribute(attr.c_str()).value()).empty()) continue;
        const nlohmann::json rank = JsonAttribute(e, attr);
        // The theme number itself is the index, with no offset, so Theme_Top_Score needs room for
        // kThemeMax + 1 entries.
        info.Theme_Top_Score[static_cast<std::size_t>(theme)] = Int(rank, r::Score, "User_Info " + attr);
    }
    return info;
}

// Appends the ids to `out` in list order, keeping duplicates; a second element of the same name
// adds to the first. An empty array is fine, but a missing list is a failure. An entry without the
// id key is stored as 0.
void ReadOwned(const pugi::xml_node& e, std::string_view listKey, std::string_view idKey, std::vector<int>& out) {
    const nlohmann::json info = JsonAttribute(e, Name(u::Info));
    const auto list = info.find(listKey);
    const std::string where = Name(e.name()) + " " + Name(listKey);
    if (list == info.end() || !list->is_array()) throw Failure{where + " is not an array"};
    for (const auto& item : *list) {
        if (!item.is_object()) throw Failure{where + " holds an entry that is not an object"};
        out.push_back(Int(item, idKey, where));
    }
}

// Adds one entry per slot, blank ones included, so that an entry's position tells its slot.
// Skipping blanks would shift the later quests.
void ReadQuests(const pugi::xml_node& e, std::vector<UserDataReply::QuestSlot>& out) {
    for (int slot = 0; slot < common::kDailyQuestSlots; ++slot) {
        const std::string attr = common::QuestSlotAttribute(slot);
        UserDataReply::QuestSlot q;
        if (!std::string_view(e.attribute(attr.c_str()).value()).empty()) {
            const nlohmann::json j = JsonAttribute(e, attr);
            const std::string where = "Quest " + attr;
            q.blank = false;
            q.Id = Int(j, r::Id, where);
            q.I_id = Int(j, r::I_id, where);
            q.Value = Int(j, r::Value, where);
            q.Date = Date(j, r::Date, where);
            q.Cleared_Date = Date(j, r::Cleared_Date, where);
        }
        out.push_back(q);
    }
}

// Collects the elements beneath `root` in document order without recursion.
template <class Visit>
void ForEachDescendant(const pugi::xml_node& root, Visit&& visit) {
    pugi::xml_node n = root.first_child();
    while (n && n != root) {
        if (n.type() == pugi::node_element) visit(n);
        // Children come before siblings. Without children, the walk climbs until a node has a next
        // sibling or the root is reached: for root(A(A1), B) it visits A, A1, then climbs to A and
        // moves on to B. Stopping at the root keeps it from leaving the subtree.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling()) n = n.parent();
        if (n && n != root) n = n.next_sibling();
    }
}

}  // namespace

UserDataParse ParseUserDataReply(std::string_view text) {
    UserDataParse out;
    // Tested before any parsing, so an oversized reply costs no parsing work; exactly
    // kMaxUserDataBytes is still accepted.
    if (text.size() > kMaxUserDataBytes) {
        out.error = "the reply is larger than " + std::to_string(kMaxUserDataBytes) + " bytes";
        return out;
    }
    const std::string_view body = Trim(text);
    // Owns the nodes and strings that the views in the readers point into, so it must outlive the
    // walk.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // The offset counts from the start of the trimmed body, not of the original text.
        out.error = std::string("not XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
        return out;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root || std::string_view(root.name()) != u::Root) {
        out.error = "the root element is not " + Name(u::Root);
        return out;
    }
    try {
        // Filled locally and moved out only after the whole walk, so a failure in a late element
        // discards what earlier ones gave.
        UserDataReply reply;
        // Elements are matched at any depth, and names not listed here are passed over without an
        // error, though their children are still visited.
        ForEachDescendant(root, [&](const pugi::xml_node& e) {
            const std::string_view name = e.name();
            if (name == u::User_Info) {
                reply.userInfos.push_back(ReadUserInfo(e));
            } else if (name == u::Char_Info) {
                ReadOwned(e, r::Characters, r::char_id, reply.characters);
            } else if (name == u::Effect_Info) {
                ReadOwned(e, r::Effects, r::eff_id, reply.effects);
            } else if (name == u::Quest) {
                ReadQuests(e, reply.quests);
            }
        });
        out.reply = std::move(reply);
    } catch (const Failure& f) {
        out.error = f.what;
    }
    return out;
}

}  // namespace game
