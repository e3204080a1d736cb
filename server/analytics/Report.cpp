/*
 * Builds per-day figures from stored runs and events and prints them as CSV or as a text table.
 * BuildReport reads both lists in one read transaction, groups them by day in maps that share the
 * day as key, and works out the account count, median and best distance once everything is
 * grouped. Both printers take their names from Header and their values from Cells, which must stay
 * in the same order.
 */
#include "server/analytics/Report.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace server {
namespace {

using common::DateTime;

// Rounds down to midnight; every map in BuildReport is keyed by this value.
DateTime DayOf(DateTime t) { return std::chrono::floor<std::chrono::days>(t); }

std::string DayText(DateTime day) { return common::FormatDateTime(day).substr(0, 10); }

// Gives the position in kReportAdTypes, or -1 when no pair names a known purpose:
// [["Ad_Type","Double_Gold"]] gives 2.
int AdTypeIndex(const std::string& params) {
    const auto j = nlohmann::json::parse(params, nullptr, false);
    if (!j.is_array()) return -1;
    for (const auto& p : j) {
        if (!p.is_array() || p.size() != 2 || p[0] != "Ad_Type" || !p[1].is_string()) continue;
        for (std::size_t i = 0; i < kReportAdTypes.size(); ++i)
            if (p[1] == kReportAdTypes[i]) return static_cast<int>(i);
    }
    return -1;
}

// Makes 20 names: 8 fixed ones, 5 views, 5 completions and 2 more. A figure added here needs its
// value at the same place in Cells, because the table reads cells by the index of the name.
std::vector<std::string> Header() {
    std::vector<std::string> h = {"day", "active_accounts", "runs_savanna", "runs_jungle", "runs_glacier",
                                  "runs_volcano", "median_distance", "best_distance"};
    for (const char* t : kReportAdTypes) h.push_back(std::string("views_") + t);
    for (const char* t : kReportAdTypes) h.push_back(std::string("completed_") + t);
    h.push_back("box_purchases");
    h.push_back("sign_ups");
    return h;
}

std::vector<std::string> Cells(const DayReport& d) {
    std::vector<std::string> c = {DayText(d.day), std::to_string(d.activeAccounts)};
    for (auto n : d.runsPerTheme) c.push_back(std::to_string(n));
    c.push_back(std::to_string(d.medianDistance));
    c.push_back(std::to_string(d.bestDistance));
    for (auto n : d.adViews) c.push_back(std::to_string(n));
    for (auto n : d.adCompletions) c.push_back(std::to_string(n));
    c.push_back(std::to_string(d.boxPurchases));
    c.push_back(std::to_string(d.signUps));
    return c;
}

}  // namespace

std::vector<DayReport> BuildReport(Storage& storage, DateTime from, DateTime to) {
    auto tx = storage.Begin(TransactionMode::Read);
    const auto runs = tx->RunsBetween(from, to);
    const auto events = tx->AnalyticsEvents(from, to);
    // Ordered by day, so the report comes out oldest first. A day gets its entry with its first
    // run or event; days without either are left out.
    std::map<DateTime, DayReport> days;
    std::map<DateTime, std::set<std::int64_t>> active;
    std::map<DateTime, std::vector<std::int64_t>> distances;
    for (const auto& r : runs) {
        const DateTime day = DayOf(r.at);
        auto& d = days[day];
        d.day = day;
        active[day].insert(r.accountId);
        // A run with a theme outside 1 to 4 is in no theme count but still counts for the
        // distances and the active accounts.
        if (r.theme >= 1 && r.theme <= 4) ++d.runsPerTheme[static_cast<std::size_t>(r.theme - 1)];
        distances[day].push_back(r.score);
    }
    for (const auto& ev : events) {
        const DateTime day = DayOf(ev.at);
        auto& d = days[day];
        d.day = day;
        active[day].insert(ev.accountId);
        if (ev.name == "Ad_View" || ev.name == "Ad_Complete") {
            const int i = AdTypeIndex(ev.params);
            // The account was already counted as active above; only the ad counts are skipped.
            if (i < 0) continue;
            auto& counts = ev.name == "Ad_View" ? d.adViews : d.adCompletions;
            ++counts[static_cast<std::size_t>(i)];
        } else if (ev.name == "Box_Buy") {
            ++d.boxPurchases;
        } else if (ev.name == "sign_up") {
            ++d.signUps;
        }
    }
    std::vector<DayReport> out;
    for (auto& [day, d] : days) {
        d.activeAccounts = static_cast<std::int64_t>(active[day].size());
        auto& ds = distances[day];
        // A day with events but no runs keeps both distances at 0.
        if (!ds.empty()) {
            std::sort(ds.begin(), ds.end());
            // For 10, 20, 30, 40 the index is (4 - 1) / 2 = 1, giving 20; for three values it is
            // also 1, the true middle.
            d.medianDistance = ds[(ds.size() - 1) / 2];
            d.bestDistance = ds.back();
        }
        out.push_back(d);
    }
    return out;
}

std::string FormatReportCsv(const std::vector<DayReport>& days) {
    std::ostringstream os;
    auto line = [&os](const std::vector<std::string>& cells) {
        // Cells are written without quoting, which works because they are dates, numbers and fixed
        // names without commas.
        for (std::size_t i = 0; i < cells.size(); ++i) os << (i ? "," : "") << cells[i];
        os << "\n";
    };
    line(Header());
    for (const auto& d : days) line(Cells(d));
    return os.str();
}

std::string FormatReportTable(const std::vector<DayReport>& days) {
    // One column per day, one line per figure: the table stays readable however many ad purposes.
    const auto header = Header();
    std::vector<std::vector<std::string>> cols;
    for (const auto& d : days) cols.push_back(Cells(d));
    std::size_t nameWidth = 0;
    for (const auto& h : header) nameWidth = std::max(nameWidth, h.size());
    std::ostringstream os;
    // The table says so in words when there are no days, while the CSV still prints its header
    // line.
    if (days.empty()) return "no runs or events in this period\n";
    for (std::size_t row = 0; row < header.size(); ++row) {
        os << header[row] << std::string(nameWidth - header[row].size() + 2, ' ');
        for (const auto& c : cols) {
            const std::string& cell = c[row];
            // Right-aligns to 10 characters, so "37" gets 8 spaces in front; longer cells are not
            // cut. Comparing addresses finds the last column, which gets no trailing gap.
            os << std::string(cell.size() < 10 ? 10 - cell.size() : 0, ' ') << cell << (&c == &cols.back() ? "" : "  ");
        }
        os << "\n";
    }
    return os.str();
}

}  // namespace server
