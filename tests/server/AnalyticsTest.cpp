// Analytics batches posted to the server, and the operator's daily report built from them and from
// the run log (in process, and through `herdhop-server report`).
#include "common/ServiceProtocol.h"
#include "server/analytics/Report.h"
#include "server/storage/Storage.h"
#include "tests/server/Program.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using AnalyticsTest = ServerTest;

// Params is a list of [key, value] pairs and not an object, which keeps their order and lets a
// value be text or an integer.
json Event(const std::string& name, json params = json::array()) { return json{{"Name", name}, {"Params", params}}; }
// The nested json::array calls are needed: a plain braced list of pairs that start with text would
// be turned into an object by the library.
json AdEvent(const std::string& name, const std::string& type) { return Event(name, json::array({json::array({"Ad_Type", type})})); }

TEST_F(AnalyticsTest, BatchesAreStoredInOrderAndBadBatchesStoreNothing) {
    Login("a");
    const json batch = json::array({AdEvent("Ad_View", "ReStart"),
                                    Event("post_score", json::array({json::array({"score", "120"}),
                                                                     json::array({"level", "Glacier"}),
                                                                     json::array({"Gold", "35"}),
                                                                     json::array({"character", 3})}))});
    // The batch travels as JSON text inside one form field, hence the dump.
    const auto r = Post(common::servicepath::Events, {{"User_Code", "a"}, {"Events", batch.dump()}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Json().at("Stored"), 2);
    const auto rows = Query("SELECT name, params FROM analytics_events ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "Ad_View");
    // The stored text keeps the order of the pairs and the type of the values: the character stays
    // the number 3, while the score stays text.
    EXPECT_EQ(rows[1][1], R"([["score","120"],["level","Glacier"],["Gold","35"],["character",3]])");

    // Each entry breaks one rule. The last one puts a good event first, to show that nothing of a
    // batch is kept when a later event fails.
    const std::vector<std::string> bad = {
        "{}",                                                    // not an array
        "[1]",                                                   // not an event
        R"([{"Name":""}])",                                      // empty name
        R"([{"Name":"x","Params":[["a"]]}])",                    // a pair of one
        R"([{"Name":"x","Params":[["a",1.5]]}])",                // neither text nor integer
        R"([{"Name":"ok"},{"Name":"x","Extra":1}])",             // one bad event spoils the batch
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(IsBadRequest(Post(common::servicepath::Events, {{"User_Code", "a"}, {"Events", b}})));
    }
    json tooMany = json::array();
    // The events are well formed, so their number alone is the reason for the refusal.
    for (int i = 0; i < 201; ++i) tooMany.push_back(Event("login"));
    EXPECT_TRUE(IsBadRequest(Post(common::servicepath::Events, {{"User_Code", "a"}, {"Events", tooMany.dump()}})));
    // An empty list from an unknown account is answered as tampering, not as a bad request.
    EXPECT_TRUE(IsTampered(Post(common::servicepath::Events, {{"User_Code", "nobody"}, {"Events", "[]"}})));
    // Still the two events of the first batch, which covers all the refusals above at once.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM analytics_events")[0][0], "2");
}

TEST_F(AnalyticsTest, TheReportCountsEachDaysPlayAdsBoxesAndSignUps) {
    // Day one: two players, three runs; ads viewed and watched; a box; a sign-up.
    const auto day1 = std::chrono::floor<std::chrono::days>(ServerNow());
    Login("a");
    Login("b");
    // The fourth argument is the distance and the last the theme: 100 and 300 in theme 1 for a,
    // 200 in theme 3 for b.
    GameEnd("a", QuestInfo({}), 10, 100, 1);
    GameEnd("a", QuestInfo({}), 10, 300, 1);
    GameEnd("b", QuestInfo({}), 10, 200, 3);
    const json a = json::array({AdEvent("Ad_View", "ReStart"), AdEvent("Ad_View", "ReStart"),
                                AdEvent("Ad_Complete", "ReStart"), AdEvent("Ad_View", "Full_Ad"),
                                Event("Box_Buy", json::array({json::array({"Box_Buy", 1})})),
                                Event("sign_up", json::array({json::array({"Sign_Type", "Google"})}))});
    ASSERT_EQ(Post(common::servicepath::Events, {{"User_Code", "a"}, {"Events", a.dump()}}).status, 200);
    // Day two: one player with one event and no run.
    Advance(24h);
    // This account finishes no run, so the second day has to appear on the strength of its event.
    Login("c");
    ASSERT_EQ(Post(common::servicepath::Events, {{"User_Code", "c"}, {"Events", json::array({AdEvent("Ad_View", "Double_Gold")}).dump()}})
                  .status,
              200);

    // The report reads the database itself and does not go through the server's requests.
    auto storage = server::OpenStorage(dbPath_, server::StorageOptions{});
    const auto days = server::BuildReport(*storage, day1, day1 + std::chrono::days(7));
    // Seven days are asked for and two come back: days without activity get no entry.
    ASSERT_EQ(days.size(), 2u);
    const auto& d1 = days[0];
    EXPECT_EQ(d1.day, day1);
    // Account b posted no events but counts through its run.
    EXPECT_EQ(d1.activeAccounts, 2);
    // Indexed by theme number less one: two runs in theme 1 and one in theme 3.
    EXPECT_EQ(d1.runsPerTheme, (std::array<std::int64_t, 4>{2, 0, 1, 0}));
    // The middle one of 100, 200 and 300.
    EXPECT_EQ(d1.medianDistance, 200);
    EXPECT_EQ(d1.bestDistance, 300);
    // The slots follow the view columns of the CSV header below, so the two ReStart views land in
    // slot 1 and the Full_Ad view in slot 4.
    EXPECT_EQ(d1.adViews, (std::array<std::int64_t, 5>{0, 2, 0, 0, 1}));
    EXPECT_EQ(d1.adCompletions, (std::array<std::int64_t, 5>{0, 1, 0, 0, 0}));
    EXPECT_EQ(d1.boxPurchases, 1);
    EXPECT_EQ(d1.signUps, 1);
    const auto& d2 = days[1];
    EXPECT_EQ(d2.activeAccounts, 1);
    EXPECT_EQ(d2.adViews[2], 1);
    // A day without runs reports 0 and is not left out.
    EXPECT_EQ(d2.bestDistance, 0);

    // The first ten characters are the date alone, used both to find the CSV row and as the --from
    // argument.
    const std::string day1Text = common::FormatDateTime(day1).substr(0, 10);
    const auto csv = server::FormatReportCsv(days);
    // The whole header line is compared, so a renamed, added or moved column fails here.
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "day,active_accounts,runs_savanna,runs_jungle,runs_glacier,runs_volcano,median_distance,best_distance,"
              "views_Quest_Refresh,views_ReStart,views_Double_Gold,views_Regularly,views_Full_Ad,completed_Quest_Refresh,"
              "completed_ReStart,completed_Double_Gold,completed_Regularly,completed_Full_Ad,box_purchases,sign_ups");
    // After the day: 2 accounts, runs 2,0,1,0, median 200, best 300, views 0,2,0,0,1, completed
    // 0,1,0,0,0, then 1 box and 1 sign-up.
    EXPECT_NE(csv.find(day1Text + ",2,2,0,1,0,200,300,0,2,0,0,1,0,1,0,0,0,1,1\n"), std::string::npos) << csv;

    // The program prints the same, as CSV and as a table.
    const auto out = dir_->path() / "report.txt";
    {
        // Two days are enough to equal the seven-day report above, since that one held only these
        // two. The block ends p before the next program writes to the same output file.
        Program p({"report", "--db", dbPath_, "--from", day1Text, "--days", "2", "--format", "csv"}, {}, out);
        const auto run = p.Wait();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, csv);
    }
    {
        // Without --format the table is printed. With --days 1 the second day's date must be
        // absent, although the database holds data for it.
        Program p({"report", "--db", dbPath_, "--from", day1Text, "--days", "1"}, {}, out);
        const auto run = p.Wait();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("median_distance"), std::string::npos);
        EXPECT_NE(run.output.find(day1Text), std::string::npos);
        EXPECT_EQ(run.output.find(common::FormatDateTime(day1 + std::chrono::days(1)).substr(0, 10)), std::string::npos)
            << "one day asked for";
    }
    {
        // The date has the right form but is not in the calendar, and the program exits with 2; a
        // database that does not exist gives 1, so a script can tell the two apart.
        Program p({"report", "--db", dbPath_, "--from", "2025-02-30"}, {}, out);
        EXPECT_EQ(p.Wait().status, 2);
        Program q({"report", "--db", (dir_->path() / "missing.db").string()}, {}, out);
        EXPECT_EQ(q.Wait().status, 1);
    }
}

}  // namespace
}  // namespace servertest
