#include "Mirel/App/Launch/MainThreadTurnTrace.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <chrono>

#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::app {

namespace {

using TurnClock = std::chrono::steady_clock;

constexpr auto kRecordedTurn = std::chrono::milliseconds(4);

GPollFunc originalMainThreadPoll = nullptr;
TurnClock::time_point lastMainThreadPollReturn;
bool mainThreadHasPolled = false;

// The main context's poll, timed: what runs between one poll's return and the next poll's call
// is one turn of the event loop.
gint tracedMainThreadPoll(GPollFD* descriptors, guint count, gint timeout) {
    const TurnClock::time_point entered = TurnClock::now();
    if (mainThreadHasPolled && entered - lastMainThreadPollReturn >= kRecordedTurn) {
        support::PerformanceTrace::span("turn", lastMainThreadPollReturn,
                                        entered - lastMainThreadPollReturn);
    }
    const gint ready = originalMainThreadPoll(descriptors, count, timeout);
    lastMainThreadPollReturn = TurnClock::now();
    mainThreadHasPolled = true;
    return ready;
}

}  // namespace

void watchMainThreadTurns() {
    if (!support::PerformanceTrace::isEnabled() || originalMainThreadPoll != nullptr) {
        return;
    }
    // Qt's GLib event loop runs the main thread on GLib's default context.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr || !dispatcher->inherits("QEventDispatcherGlib")) {
        return;
    }
    GMainContext* context = g_main_context_default();
    originalMainThreadPoll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, tracedMainThreadPoll);
    support::PerformanceTrace::mark("turns.watched");
}

}  // namespace mirel::app
