#include "Mirel/App/Launch/TerminationSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QSignalSpy>
#include <system_error>

namespace mirel::app {
namespace {

bool hasDefaultHandling(int signalNumber) {
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// Each signal that asks the application to end reaches the window thread as a request, and the
// process lives on to answer it; once the watcher ends, the signals are handled as before.
TEST(TerminationSignals, EachEndingSignalBecomesARequestOnTheWindowThread) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_TRUE(hasDefaultHandling(signalNumber)) << signalNumber;
    }
    {
        TerminationSignals watcher;
        QSignalSpy requests(&watcher, &TerminationSignals::requested);
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(signalNumber);
            requests.clear();
            ASSERT_EQ(::kill(::getpid(), signalNumber), 0);
            ASSERT_TRUE(requests.count() > 0 || requests.wait(10000));
            EXPECT_EQ(requests.takeFirst().at(0).toInt(), signalNumber);
        }
        // A second watcher would take the signals from the first.
        EXPECT_THROW(TerminationSignals{}, std::system_error);
    }
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_TRUE(hasDefaultHandling(signalNumber)) << signalNumber;
    }
    // The watcher can be made again after the first ended.
    TerminationSignals again;
    QSignalSpy requests(&again, &TerminationSignals::requested);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    EXPECT_TRUE(requests.count() > 0 || requests.wait(10000));
}

}  // namespace
}  // namespace mirel::app
