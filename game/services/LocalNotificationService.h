#pragma once
// The device's local notification service: shows a notification once its delay has passed, also
// while the game is not running. Sending an id that is already scheduled replaces that notification.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

struct LocalNotification {
    int id = 0;
    std::int64_t delayMs = 0;  // from the moment it is sent
    std::string title;
    std::string text;
    struct Rgba {
        int r = 0, g = 0, b = 0, a = 255;
        bool operator==(const Rgba&) const = default;
    } background;
    bool sound = true;
    bool vibrate = true;
    bool lights = true;
    std::string largeIcon;
    bool operator==(const LocalNotification&) const = default;
};

class LocalNotificationService {
public:
    virtual ~LocalNotificationService() = default;
    virtual void SendNotification(const LocalNotification& notification) = 0;
};

// The stand-in until a platform plugs in its own: it keeps what it was sent (the last per id) and
// shows nothing.
class RecordingNotificationService : public LocalNotificationService {
public:
    void SendNotification(const LocalNotification& n) override { sent.push_back(n); }
    std::vector<LocalNotification> sent;
};

}  // namespace game
