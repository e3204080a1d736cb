// The four reminders: ids, texts and delays, the 19:00 rule across its boundary, month ends and a
// change of time zone.
#include "engine/platform/Device.h"
#include "game/services/NotificationManager.h"
#include "game/services/PlatformServices.h"
#include "tests/game/net/NetFixture.h"

using namespace nettest;
using game::LocalNotification;
using game::NotificationManager;
using namespace std::chrono;

namespace {

// The text has to be a valid date and time, because the parse result is dereferenced unchecked.
common::DateTime At(const char* text) { return *common::ParseDateTime(text); }

// 86,400,000 milliseconds; the LL suffix keeps the whole product in 64 bits.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

}  // namespace

TEST(Reminders, FourIdsInOrderWithTheirTextsTitleAndLook) {
    const auto pushes = NotificationManager::RegularPushes(At("2024-05-06 10:00:00"));
    // Asserted rather than expected, since the loop and the checks below index four entries.
    ASSERT_EQ(pushes.size(), 4u);
    // The list is not sorted by id: the present, id 2, comes last, and later tests rely on finding
    // it there.
    const std::vector<std::pair<int, std::string>> want = {{3, "Zebber!!! I miss you!"},
                                                           {4, "Zebber!!! Come Back!"},
                                                           {5, "Zebber!!! Please Come Back!"},
                                                           {2, "Zebber!!! I prepared a present. 80G"}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(pushes[i].id, want[i].first);
        EXPECT_EQ(pushes[i].text, want[i].second);
        EXPECT_EQ(pushes[i].title, "Herd Hopper");
        EXPECT_EQ(pushes[i].largeIcon, "app_icon");
        EXPECT_EQ(pushes[i].background, (LocalNotification::Rgba{255, 68, 68, 255}));
        EXPECT_TRUE(pushes[i].sound && pushes[i].vibrate && pushes[i].lights);
    }
    // These three count whole days from the moment given, whatever the hour.
    EXPECT_EQ(pushes[0].delayMs, 1 * kDayMs);
    EXPECT_EQ(pushes[1].delayMs, 3 * kDayMs);
    EXPECT_EQ(pushes[2].delayMs, 7 * kDayMs);
    // From 10:00 to 19:00 the same day is nine hours.
    EXPECT_EQ(pushes[3].delayMs, 9LL * 3600 * 1000);
}

// The delay runs to the next 19:00 strictly after the given time, so it is never 0: at exactly
// 19:00:00 it is a full day. Across a month end, 21:00 on 31 January leaves 3 hours to midnight
// plus 19 more, which makes 22.
TEST(Reminders, ThePresentComesAtTheNextSevenInTheEvening) {
    struct Case {
        const char* now;
        std::int64_t delayMs;
    };
    const Case cases[] = {
        {"2024-05-06 18:59:00", 60 * 1000},                        // one minute
        {"2024-05-06 18:59:59", 1000},                             // the last second of hour 18
        {"2024-05-06 19:00:00", kDayMs},                           // 19:00 itself: tomorrow
        {"2024-05-06 19:30:00", kDayMs - 30 * 60 * 1000},          // after it: tomorrow's
        {"2024-05-06 00:00:00", 19LL * 3600 * 1000},               // midnight
        {"2024-01-31 21:00:00", 22LL * 3600 * 1000},               // month end: 1 February 19:00
        {"2024-02-29 23:59:59", 19LL * 3600 * 1000 + 1000},        // leap day: 1 March 19:00
        {"2024-12-31 20:00:00", 23LL * 3600 * 1000},               // year end
    };
    for (const auto& c : cases) {
        const auto pushes = NotificationManager::RegularPushes(At(c.now));
        // Confirms that the last entry really is the present before its delay is judged.
        EXPECT_EQ(pushes.back().id, 2) << c.now;
        EXPECT_EQ(pushes.back().delayMs, c.delayMs) << c.now;
    }
}

class RemindersScheduled : public NetTest {
protected:
    RemindersScheduled() {
        // Installed before any test calls Instance, because creating the manager already sends the
        // reminders.
        auto& s = game::PlatformServices::Of(e()).SetNotifications(std::make_unique<game::RecordingNotificationService>());
        // Points into the service that PlatformServices now owns, so it is good for as long as
        // that service stays installed.
        sent = &s.sent;
    }
    std::vector<LocalNotification>* sent = nullptr;
};

TEST_F(RemindersScheduled, TheManagerSendsTheFourOnceWhenCreatedInTheDevicesLocalTime) {
    auto& device = e().Service<engine::Device>();
    // 09:30 UTC is 18:30 in UTC+9: the present comes in half an hour.
    device.UseSimulatedClock(sys_days{year{2024} / 5 / 6} + hours(9) + minutes(30));
    device.SetUtcOffset(hours(9));
    NotificationManager::Instance();
    // Gives a repeated send in a later frame the chance to show up in the count.
    Frames(3);
    ASSERT_EQ(sent->size(), 4u) << "scheduled once, when the manager is made";
    EXPECT_EQ((*sent)[3].id, 2);
    EXPECT_EQ((*sent)[3].delayMs, 30 * 60 * 1000);
    // Fetching the manager again returns the same object and, as the next check shows, sends
    // nothing more.
    EXPECT_EQ(&NotificationManager::Instance(), &NotificationManager::Instance());
    EXPECT_EQ(sent->size(), 4u);
}

TEST_F(RemindersScheduled, AChangeOfTimeZoneMovesThePresentToTheNewZonesEvening) {
    auto& device = e().Service<engine::Device>();
    device.UseSimulatedClock(sys_days{year{2024} / 5 / 6} + hours(9) + minutes(30));
    device.SetUtcOffset(hours(9));  // 18:30 local
    // The first use of Instance sends entries 0 to 3 and the call itself 4 to 7. The next two
    // calls add 8 to 11 and 12 to 15, so the presents sit at 7, 11 and 15.
    NotificationManager::Instance().Set_Regular_Push();
    device.SetUtcOffset(hours(10));  // the same instant is 19:30 local in the next zone east
    NotificationManager::Instance().Set_Regular_Push();
    device.SetUtcOffset(hours(-5));  // and 04:30 local far to the west
    NotificationManager::Instance().Set_Regular_Push();
    ASSERT_EQ(sent->size(), 16u) << "4 at creation, then 4 a call";
    EXPECT_EQ((*sent)[7].delayMs, 30 * 60 * 1000);
    EXPECT_EQ((*sent)[11].delayMs, kDayMs - 30 * 60 * 1000);
    // From 04:30 to 19:00 local time is 14 and a half hours.
    EXPECT_EQ((*sent)[15].delayMs, 14LL * 3600 * 1000 + 30 * 60 * 1000);
    // Entry 12 is the one-day reminder from the last batch.
    EXPECT_EQ((*sent)[12].delayMs, kDayMs) << "the day reminders do not depend on the zone";
}
