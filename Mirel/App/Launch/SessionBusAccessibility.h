#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::app {

// Qt's accessibility bridge on X11 connects to the D-Bus session bus on the window thread when the
// first widget asks whether accessibility is on (and the desktop settings portal does as the look
// is applied); without a session bus they wait for one to be launched or to answer, and the first
// window may never show. These look for the bus with a short wait before the Qt application
// exists and, when none answers, turn accessibility off and leave the session bus unused.
namespace SessionBusAccessibility {

enum class Reach {
    answered,     // a bus at the address answered the D-Bus greeting in time
    unreachable,  // no address, no listener, or no answer in time
    unchecked,    // a transport this check does not speak (the bus is left to Qt)
};

// The address libdbus would use for the session bus: DBUS_SESSION_BUS_ADDRESS, else the user bus
// socket in XDG_RUNTIME_DIR when there is one; none when it would have to launch a bus.
std::optional<std::string> sessionBusAddress();

// Whether a bus at `address` (D-Bus address syntax: entries separated by ';', each
// "transport:key=value,…") answers within `limit`: its unix (path, abstract) and tcp entries are
// tried in order, each with a connection and the authentication greeting a client sends first.
Reach probe(std::string_view address, std::chrono::milliseconds limit);

// The wait for the session bus at start.
inline constexpr std::chrono::milliseconds kWait{700};

// Call before the Qt application exists. Looks for the session bus for at most `wait`; when it
// does not answer, points DBUS_SESSION_BUS_ADDRESS and (unless it is set already) Qt's
// accessibility bridge at an address that refuses at once, so nothing waits for a bus, and logs
// that accessibility is off. Returns true when it did.
bool turnOffWithoutSessionBus(std::chrono::milliseconds wait = kWait);

// Call once the Qt application exists: has the bridge made now, so it takes the address set
// above, then removes that address from the environment the processes we start inherit.
void settleBridge();

}  // namespace SessionBusAccessibility

}  // namespace mirel::app
