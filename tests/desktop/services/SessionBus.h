#pragma once
// A private D-Bus session for a test process (a dbus-daemon of its own, stopped at exit), and a
// small freedesktop notification service on it that records what it is sent.
#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktoptest {

// Starts `dbus-daemon --session` once per process and points DBUS_SESSION_BUS_ADDRESS at it.
// Empty when it started; else why not.
const std::string& StartPrivateSessionBus();

struct Received {
    std::string appName, icon, summary, body;
};

class NotificationListener {
public:
    NotificationListener();   // owns org.freedesktop.Notifications on the session bus, or fails
    ~NotificationListener();  // gives the name back
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    std::vector<Received> received() const;
    // Waits up to `ms` for at least `count` notifications.
    bool WaitFor(std::size_t count, int ms) const;

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer self);

private:
    void Run();
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* conn_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Received> received_;
    bool started_ = false, ok_ = false;
    std::string why_;
    guint owner_ = 0, object_ = 0;
};

}  // namespace desktoptest
