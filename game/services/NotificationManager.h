#pragma once
// Schedules the game's four reminders with the local notification service when it is created: one at
// the coming 19:00 local time (a present) and three after 1, 3 and 7 days. Each start schedules the
// same ids again, so a reminder is never shown twice for one absence.
#include <chrono>
#include <vector>

#include "common/DateTime.h"
#include "engine/core/Component.h"
#include "game/services/LocalNotificationService.h"

namespace game {

class NotificationManager : public engine::Cloneable<NotificationManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "NotificationManager";
    static constexpr const char* kTitle = "Herd Hopper";
    static constexpr const char* kLargeIcon = "app_icon";

    static NotificationManager& Instance();

    // The four reminders for a local wall-clock time, in the order they are sent: ids 3, 4, 5 (1, 3
    // and 7 days), then 2 (until 19:00 today when the hour is 18 or less, else tomorrow).
    static std::vector<LocalNotification> RegularPushes(common::DateTime localNow);

    // Sends the four reminders.
    void Set_Regular_Push();

    void Awake() override;
};

}  // namespace game
