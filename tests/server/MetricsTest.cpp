// GET /metrics: the Prometheus text format, counting requests by command and outcome, latencies,
// rejected runs by reason.
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

// The value of one sample line ("name{labels} value"), or -1 when it is missing.
double Sample(const std::string& page, const std::string& series) {
    const auto at = page.find("\n" + series + " ");
    if (at == std::string::npos) return -1;
    return std::stod(page.substr(at + series.size() + 2));
}

class MetricsTest : public ServerTest {
protected:
    // The server counts a request once its answer is written, which can be just after the client has
    // read it: the /metrics page once every series named has reached its count (or after 2 s, the page
    // as it is, for the checks to report).
    HttpReply PageWhen(const std::vector<std::pair<std::string, double>>& counts) {
        HttpReply r;
        for (int i = 0; i < 200; ++i) {
            r = Get("/metrics");
            bool all = r.status == 200;
            for (const auto& [series, n] : counts) all = all && Sample(r.body, series) >= n;
            if (all) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return r;
    }
};

TEST_F(MetricsTest, CountsRequestsByCommandAndOutcomeInTheTextFormat) {
    Login("m1");
    Login("m1");
    GameEnd("m1", QuestInfo({}), 999999, 10);  // more gold than 10 m can bring
    Send(common::Protocol::L_Bonus, {"nobody"});
    Get("/no/such/path");
    const auto r = PageWhen({{R"(herdhop_requests_total{command="User_Data",outcome="ok"})", 2},
                                    {R"(herdhop_requests_total{command="Game_Clear",outcome="rejected"})", 1},
                                    {R"(herdhop_requests_total{command="L_Bonus",outcome="rejected"})", 1},
                                    {R"(herdhop_requests_total{command="other",outcome="not_found"})", 1}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType.rfind("text/plain; version=0.0.4", 0), 0u) << r.contentType;
    const std::string& page = r.body;
    EXPECT_EQ(Sample(page, R"(herdhop_requests_total{command="User_Data",outcome="ok"})"), 2);
    EXPECT_EQ(Sample(page, R"(herdhop_requests_total{command="Game_Clear",outcome="rejected"})"), 1);
    EXPECT_EQ(Sample(page, R"(herdhop_requests_total{command="L_Bonus",outcome="rejected"})"), 1);
    EXPECT_EQ(Sample(page, R"(herdhop_requests_total{command="other",outcome="not_found"})"), 1);
    EXPECT_EQ(Sample(page, R"(herdhop_rejected_runs_total{reason="gold_beyond_run"})"), 1);
    EXPECT_EQ(Sample(page, R"(herdhop_request_duration_seconds_count{command="User_Data"})"), 2);
    EXPECT_EQ(Sample(page, R"(herdhop_request_duration_seconds_bucket{command="User_Data",le="+Inf"})"), 2);
    EXPECT_GE(Sample(page, "herdhop_storage_retries_total"), 0);
    EXPECT_GE(Sample(page, "herdhop_rate_limited_total"), 0);

    // Every line is a comment or "name{labels} number", buckets never decrease.
    const std::regex line(R"(^(#.*|[a-z_]+(\{[a-zA-Z_]+="[^"\n]*"(,[a-zA-Z_]+="[^"\n]*")*\})? -?[0-9.e+-]+)$)");
    std::istringstream in(page);
    std::string l;
    double lastBucket = -1;
    std::string lastSeries;
    while (std::getline(in, l)) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        if (l.find("_bucket{") == std::string::npos) continue;
        const std::string series = l.substr(0, l.find(",le="));
        const double v = std::stod(l.substr(l.rfind(' ') + 1));
        if (series == lastSeries) {
            EXPECT_GE(v, lastBucket) << l;
        }
        lastSeries = series;
        lastBucket = v;
    }
    EXPECT_EQ(PostRaw("/metrics", "").status, 405);
}

TEST_F(MetricsTest, CountsRequestsRefusedByALimit) {
    auto s = MakeSettings();
    s.accountRequestsPerMinute = 1;
    s.accountBurst = 1;
    Restart(s);
    Login("m2");
    EXPECT_EQ(Send(common::Protocol::User_Data, {"m2", "0"}).status, 429);
    const auto page = PageWhen({{R"(herdhop_requests_total{command="User_Data",outcome="limited"})", 1}}).body;
    EXPECT_EQ(Sample(page, R"(herdhop_requests_total{command="User_Data",outcome="limited"})"), 1);
    EXPECT_EQ(Sample(page, "herdhop_rate_limited_total"), 1);
}

}  // namespace
}  // namespace servertest
