/*
 * Gives tests a D-Bus session of their own and a small notification service on it.
 * StartPrivateSessionBus has to run first, because it puts the bus address into the environment,
 * where the listener's thread looks it up. The constructor starts that thread and blocks until Run
 * has either taken the notification name or failed. Calls then arrive in OnCall on that thread and
 * are stored under mutex_, and changed_ wakes the threads waiting for start-up or for a number of
 * notifications.
 */
#include "tests/desktop/services/SessionBus.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>

namespace desktoptest {

namespace {

// GDBus checks incoming calls against this description and rejects wrong argument types itself, so
// OnCall can read the eight Notify arguments by position. The order here and the indexes there
// must match.
const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)xml";

pid_t g_daemon = 0;

void StopDaemon() {
    // Zero means that no daemon was started. The test matters because kill with pid 0 would signal
    // the whole process group of the test.
    if (g_daemon > 0) kill(g_daemon, SIGTERM);
}

}  // namespace

// The work is done once, on the first call; later calls return the same text. An empty string
// means that the bus is up, otherwise it holds the reason to show when skipping.
const std::string& StartPrivateSessionBus() {
    static const std::string why = [] () -> std::string {
        // With --fork the launched process exits once the daemon runs in the background, so pclose
        // does not hang. Sending stderr to the same pipe puts a start-up error where the address
        // would be, for use in the message.
        FILE* p = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>&1", "r");
        if (!p) return "dbus-daemon cannot be run";
        char address[1024] = {}, pid[64] = {};
        // The address is printed before the pid, so the two reads must stay in this order.
        const bool got = fgets(address, sizeof address, p) && fgets(pid, sizeof pid, p);
        const int rc = pclose(p);
        if (!got || rc != 0) return std::string("dbus-daemon --session did not start: ") + address;
        std::string a(address);
        while (!a.empty() && (a.back() == '\n' || a.back() == ' ')) a.pop_back();
        // A D-Bus address starts with a transport name and a colon, as in unix:path=..., so text
        // without a colon is some other output.
        if (a.find(':') == std::string::npos) return "dbus-daemon printed no address: " + a;
        g_daemon = static_cast<pid_t>(std::atol(pid));
        // The forked daemon would otherwise live on after the test program ends.
        std::atexit(StopDaemon);
        // The final 1 overwrites an address that is already set, so test notifications go to this
        // bus and not to the user's own desktop.
        setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);
        return "";
    }();
    return why;
}

NotificationListener::NotificationListener() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    // Waiting on started_ means that the outcome is settled before a test asks for ok() or why().
    changed_.wait(lock, [&] { return started_; });
}

NotificationListener::~NotificationListener() {
    if (loop_) g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
}

void NotificationListener::OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                  GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
    // The pointer is the user data given when the object was registered in Run.
    auto* me = static_cast<NotificationListener*>(self);
    const std::string m(method);
    if (m == "Notify") {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        // The &s format lends a pointer into params instead of copying, so these strings must not
        // be freed and last only as long as params does.
        g_variant_get_child(params, 0, "&s", &app);
        g_variant_get_child(params, 1, "u", &replaces);
        g_variant_get_child(params, 2, "&s", &icon);
        g_variant_get_child(params, 3, "&s", &summary);
        g_variant_get_child(params, 4, "&s", &body);
        guint32 id = 0;
        {
            std::lock_guard lock(me->mutex_);
            me->received_.push_back({app, icon, summary, body});
            // Taken after the push and under the same lock, so ids run 1, 2, 3 and are never 0,
            // which is not a valid notification id.
            id = static_cast<guint32>(me->received_.size());
        }
        // Signalled after the lock is released, so a woken waiter can take the mutex at once.
        me->changed_.notify_all();
        // An invocation needs exactly one reply; without it the sender would wait until its call
        // times out.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (m == "GetCapabilities") {
        const gchar* caps[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (m == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test-listener", "herdhop", "1", "1.2"));
    } else {
        // An empty reply also serves CloseNotification, which has no output.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

void NotificationListener::Run() {
    context_ = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered. This has to come before registration, or the calls would go to the global
    // context, which this thread does not run.
    g_main_context_push_thread_default(context_);
    // Sets the outcome and started_ under one lock, so the waiting constructor cannot see a
    // half-filled result or miss the signal.
    auto finish = [&](bool ok, std::string why) {
        std::lock_guard lock(mutex_);
        ok_ = ok;
        why_ = std::move(why);
        started_ = true;
        changed_.notify_all();
    };
    GError* error = nullptr;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address) {
        // Opens a separate connection rather than the shared one from g_bus_get, so closing it at
        // the end does not disturb other users of the bus in this process. The message bus flag
        // makes it register with the daemon and receive a unique name.
        conn_ = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
    }
    if (!conn_) {
        finish(false, error ? error->message : "no session bus address");
        if (error) g_error_free(error);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
        return;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationListener::OnCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a sender that can see the name
    // also finds the object behind it.
    object_ = g_dbus_connection_register_object(conn_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    // Asked synchronously: the name is ours before the constructor returns.
    GVariant* reply = g_dbus_connection_call_sync(
        conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    // Stays 0 when the request itself fails, which the test below treats like a refused name.
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    loop_ = g_main_loop_new(context_, FALSE);
    // Reply code 1 means that this connection is now the name's primary owner. Since queueing is
    // turned off, another code means that the name was not obtained.
    if (result != 1) {
        finish(false, error ? error->message : "the notification name is taken");
        if (error) g_error_free(error);
    } else {
        // Releases the constructor before the loop starts; calls that arrive in between wait in
        // the context until the loop picks them up.
        finish(true, "");
        g_main_loop_run(loop_);
    }
    g_dbus_connection_unregister_object(conn_, object_);
    g_dbus_node_info_unref(info);
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

// Returns a copy made under the lock, so the caller can read it while further calls arrive.
std::vector<Received> NotificationListener::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Returns at once if enough notifications are already there, and false if the count is not reached
// within ms milliseconds. The count covers everything since the listener was created.
bool NotificationListener::WaitFor(std::size_t count, int ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= count; });
}

}  // namespace desktoptest
