// The screenshot share: the file is named by the device's local time, the request carries the
// share's subject and the chooser's title, and a platform without a screen answers so in the log.
#include "engine/platform/Device.h"
#include "game/net/FBManager.h"
#include "game/services/PlatformServices.h"
#include "tests/game/net/NetFixture.h"

using namespace nettest;
using namespace std::chrono;

TEST(ShareFileName, IsTheLocalTimeAsYearMonthDayDashHoursMinutesSeconds) {
    struct Case {
        const char* at;
        const char* name;
    };
    for (const Case& c : {Case{"2024-05-06 18:30:05", "2024-05-06-183005.png"},
                          Case{"2031-12-31 00:00:00", "2031-12-31-000000.png"},
                          Case{"2024-02-29 23:59:59", "2024-02-29-235959.png"}})
        EXPECT_EQ(game::FBManager::ScreenShotFileName(*common::ParseDateTime(c.at)), c.name) << c.at;
}

class Share : public NetTest {};

TEST_F(Share, TheRequestIsNamedByTheLocalTimeAndAScreenlessPlatformSaysWhy) {
    auto& share = game::PlatformServices::Of(e()).SetShare(std::make_unique<game::RecordingScreenShareService>());
    auto& device = e().Service<engine::Device>();
    device.UseSimulatedClock(sys_days{year{2024} / 5 / 6} + hours(9) + minutes(30) + seconds(5));
    device.SetUtcOffset(hours(9));
    game::FBManager::Instance().Share_ScreenShot();
    ASSERT_EQ(share.requests.size(), 1u);
    EXPECT_EQ(share.requests[0].fileName, "2024-05-06-183005.png");
    EXPECT_EQ(share.requests[0].mimeType, "image/png");
    EXPECT_EQ(share.requests[0].subject, "SUBJECT");
    EXPECT_EQ(share.requests[0].chooserTitle, "Share Via");
    EXPECT_TRUE(LogHas("Screenshot not shared: no screen to capture"));
}
