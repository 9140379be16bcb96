#include "Mirel/App/Launch/MainThreadTurnTrace.h"

#include <glib.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::app {

namespace {

using TurnClock = std::chrono::steady_clock;

TurnClock::duration shortestRecordedTurn{};
GPollFunc originalMainThreadPoll = nullptr;
TurnClock::time_point lastMainThreadPollReturn;
bool mainThreadHasPolled = false;

// The main context's poll, timed: what runs between one poll's return and the next poll's call
// is one turn of the event loop.
gint tracedMainThreadPoll(GPollFD* descriptors, guint count, gint timeout) {
    const TurnClock::time_point entered = TurnClock::now();
    if (mainThreadHasPolled && entered - lastMainThreadPollReturn >= shortestRecordedTurn) {
        support::PerformanceTrace::span("turn", lastMainThreadPollReturn,
                                        entered - lastMainThreadPollReturn);
    }
    const gint ready = originalMainThreadPoll(descriptors, count, timeout);
    lastMainThreadPollReturn = TurnClock::now();
    mainThreadHasPolled = true;
    return ready;
}

// When the kernel started this process, on the steady clock: its age is the boot-time clock now
// less the start time /proc gives in clock ticks since boot. Now, when that cannot be read.
TurnClock::time_point processStart() {
    const TurnClock::time_point now = TurnClock::now();
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    // The command name (field 2) is in parentheses and may hold spaces; field 22 is the start.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return now;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    for (int index = 3; index < 22 && fields >> field; ++index) {
    }
    unsigned long long startTicks = 0;
    timespec boot{};
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!(fields >> startTicks) || ticksPerSecond <= 0 ||
        clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return now;
    }
    const auto sinceBoot =
        std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    const auto startedAfterBoot = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(static_cast<double>(startTicks) / ticksPerSecond));
    const auto age = sinceBoot - startedAfterBoot;
    if (age < std::chrono::nanoseconds::zero() || age > std::chrono::minutes(1)) {
        return now;
    }
    return now - std::chrono::duration_cast<TurnClock::duration>(age);
}

}  // namespace

void watchMainThreadTurns(TurnClock::duration shortestRecorded) {
    if (!support::PerformanceTrace::isEnabled() || originalMainThreadPoll != nullptr) {
        return;
    }
    shortestRecordedTurn = shortestRecorded;
    // Qt's GLib event loop runs the main thread on GLib's default context; hooked before the Qt
    // application exists, the poll is timed from the very first one.
    GMainContext* context = g_main_context_default();
    originalMainThreadPoll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, tracedMainThreadPoll);
    // Loading the program (mapping and binding its libraries, their initialisers) is recorded
    // as a span of its own: no event loop could run then. Turns count from here.
    const TurnClock::time_point entered = TurnClock::now();
    const TurnClock::time_point started = processStart();
    support::PerformanceTrace::span("process.load", started, entered - started);
    lastMainThreadPollReturn = entered;
    mainThreadHasPolled = true;
    support::PerformanceTrace::mark("turns.watched");
}

}  // namespace mirel::app
