/*
 * Checks a posted batch completely before it opens the write transaction, so one bad event refuses
 * the batch before storage is touched. Accepted events are collected with their parameters as JSON
 * text and the arrival time; the account is filled in inside the transaction, once RequireAccount
 * has returned it.
 */
#include "server/analytics/AnalyticsIntake.h"

#include <nlohmann/json.hpp>

#include "common/ServiceProtocol.h"
#include "server/auth/SignIn.h"
#include "server/rules/GameService.h"

namespace server {
namespace {

using nlohmann::json;

[[noreturn]] void Bad(const std::string& why) { throw BadRequest(std::string(common::servicefield::Events), why); }

bool IsShortText(const json& v, std::size_t maxBytes) { return v.is_string() && v.get_ref<const std::string&>().size() <= maxBytes; }

}  // namespace

Reply AnalyticsIntake::Store(const Form& form, common::DateTime now, const Caller& caller) {
    // With exceptions turned off, broken JSON yields a discarded value, which is not an array and
    // so fails the next test.
    const json batch = json::parse(form.Text(common::servicefield::Events), nullptr, false);
    if (!batch.is_array()) Bad("Events is a JSON array of events");
    if (batch.size() > settings_.maxEventsPerBatch)
        Bad("a batch holds at most " + std::to_string(settings_.maxEventsPerBatch) + " events");
    std::vector<AnalyticsEvent> events;
    events.reserve(batch.size());
    for (const auto& ev : batch) {
        // The order matters: reading a missing key of a const object is undefined, and get_ref
        // throws on a value that is not a string.
        if (!ev.is_object() || !ev.contains("Name") || !IsShortText(ev["Name"], 64) ||
            ev["Name"].get_ref<const std::string&>().empty() ||
            ev["Name"].get_ref<const std::string&>().find('\0') != std::string::npos)
            Bad("each event has a Name of 1 to 64 bytes");
        // An event without Params is stored with an empty array.
        const json params = ev.value("Params", json::array());
        if (!params.is_array() || params.size() > 16) Bad("Params is an array of at most 16 [name, value] pairs");
        for (const auto& p : params) {
            if (!p.is_array() || p.size() != 2 || !IsShortText(p[0], 64) ||
                !(IsShortText(p[1], 256) || p[1].is_number_integer()))
                Bad("each parameter is [name, text or integer]");
        }
        // Unknown keys refuse the whole batch instead of being dropped silently.
        for (const auto& [key, value] : ev.items())
            if (key != "Name" && key != "Params") Bad("an event holds Name and Params only");
        events.push_back({0, ev["Name"].get<std::string>(), params.dump(), now});
    }
    return WriteTransaction(storage_, [&](Transaction& tx) {
        const auto account = RequireAccount(tx, form.Text(common::field::User_Code), caller);
        for (auto& ev : events) ev.accountId = account.id;
        tx.AddAnalyticsEvents(events);
        Reply rep;
        rep.body = json{{common::servicereply::Stored, events.size()}}.dump();
        return rep;
    });
}

}  // namespace server
