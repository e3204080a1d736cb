// The operator's daily report from the stored runs and analytics events: per server day, the active
// accounts (any run or event), runs per theme, the median and best distance, ad views and completed
// ads per purpose, box requests and sign-ups.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "server/storage/Storage.h"

namespace server {

// The ad purposes in the order of the game's Ad_Type values 0 to 4.
inline constexpr std::array<const char*, 5> kReportAdTypes = {"Quest_Refresh", "ReStart", "Double_Gold", "Regularly",
                                                               "Full_Ad"};

struct DayReport {
    common::DateTime day{};                  // midnight of the server day
    std::int64_t activeAccounts = 0;
    std::array<std::int64_t, 4> runsPerTheme{};  // themes 1 to 4
    std::int64_t medianDistance = 0;         // of the day's runs (the lower middle for an even count)
    std::int64_t bestDistance = 0;
    std::array<std::int64_t, 5> adViews{};   // "Ad_View" events per purpose
    std::array<std::int64_t, 5> adCompletions{};
    std::int64_t boxPurchases = 0;           // "Box_Buy" events
    std::int64_t signUps = 0;                // "sign_up" events
};

// The days from `from` (a server-day midnight) to `to` (exclusive) that have any run or event.
std::vector<DayReport> BuildReport(Storage& storage, common::DateTime from, common::DateTime to);

std::string FormatReportTable(const std::vector<DayReport>& days);
std::string FormatReportCsv(const std::vector<DayReport>& days);

}  // namespace server
