#include "Mirel/App/Launch/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <csignal>

namespace mirel::app {
namespace {

struct sigaction currentAction(int number) {
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action;
}

// SIGTERM and SIGINT reach the window thread as a call, each once, and the handlers go with the
// object.
TEST(TerminationSignalsTest, ASignalBecomesOneCallOnTheEventLoop) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        QEventLoop loop;
        int calls = 0;
        {
            const TerminationSignals signals([&] {
                ++calls;
                loop.quit();
            });
            ASSERT_TRUE(signals.isInstalled());
            ASSERT_EQ(::raise(number), 0);
            loop.exec();
            EXPECT_EQ(calls, 1);
        }
        EXPECT_EQ(currentAction(number).sa_handler, SIG_DFL);
    }
}

}  // namespace
}  // namespace mirel::app
