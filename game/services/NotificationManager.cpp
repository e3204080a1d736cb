/*
 * Works out the reminders as plain data and hands them to the notification service as soon as the
 * component awakes. RegularPushes takes the local time as an argument and uses no engine state, so
 * the schedule can be computed for any moment; Set_Regular_Push feeds it the device's clock.
 */
#include "game/services/NotificationManager.h"

#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "game/services/PlatformServices.h"

namespace game {

namespace {

LocalNotification Reminder(int id, std::chrono::milliseconds delay, const char* text) {
    LocalNotification n;
    n.id = id;
    n.delayMs = delay.count();
    n.title = NotificationManager::kTitle;
    n.text = text;
    n.background = {255, 68, 68, 255};
    n.sound = n.vibrate = n.lights = true;
    n.largeIcon = NotificationManager::kLargeIcon;
    return n;
}

}  // namespace

NotificationManager& NotificationManager::Instance() {
    return engine::Engine::Current().GetManager<NotificationManager>();
}

std::vector<LocalNotification> NotificationManager::RegularPushes(common::DateTime localNow) {
    using namespace std::chrono;
    const auto day = floor<days>(localNow);
    const auto hour = duration_cast<hours>(localNow - day).count();
    // At 18:59 the hour is 18, so the reminder is due today, in one minute. At 19:00 the hour is
    // 19 and it moves to tomorrow, 24 hours off, so the delay is never zero or negative.
    const common::DateTime evening = (hour <= 18 ? day : day + days(1)) + hours(19);
    const auto ms = [](auto d) { return duration_cast<milliseconds>(d); };
    return {
        Reminder(3, ms(days(1)), "Zebber!!! I miss you!"),
        Reminder(4, ms(days(3)), "Zebber!!! Come Back!"),
        Reminder(5, ms(days(7)), "Zebber!!! Please Come Back!"),
        Reminder(2, ms(evening - localNow), "Zebber!!! I prepared a present. 80G"),
    };
}

void NotificationManager::Set_Regular_Push() {
    engine::Engine& e = engine();
    const auto local = common::DateTimeFromSystem(e.Service<engine::Device>().LocalNow());
    auto& service = PlatformServices::Of(e).Notifications();
    for (const auto& n : RegularPushes(local)) service.SendNotification(n);
}

void NotificationManager::Awake() { Set_Regular_Push(); }

}  // namespace game
