// The analytics batches clients post to ZB_Stats/Events: a JSON array of events
// [{"Name":"Ad_View","Params":[["Ad_Type","ReStart"]]}, ...], parameters in the order they were
// logged, each value a text or an integer. Stored with the server's time of arrival.
#pragma once

#include "common/DateTime.h"
#include "server/Form.h"
#include "server/Settings.h"
#include "server/storage/Storage.h"

namespace server {

struct Reply;
struct Caller;

class AnalyticsIntake {
public:
    AnalyticsIntake(Storage& storage, const Settings& settings) : storage_(storage), settings_(settings) {}
    // {"Stored": n}. A malformed batch is a bad request (field Events) and nothing of it is stored.
    Reply Store(const Form& form, common::DateTime now, const Caller& caller);

private:
    Storage& storage_;
    const Settings& settings_;
};

}  // namespace server
