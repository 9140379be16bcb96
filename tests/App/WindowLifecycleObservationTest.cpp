/*
 * Checks the order in which one window's open, will-close and close callbacks run. Each test calls
 * windowWillClose on an observation, before or after showing its window, and compares the events
 * that Recorder logged. The open and close callbacks receive a done function, and the close is
 * held back until the open's done has been called.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "App/AppTestSupport.h"
#include "Mirel/App/Windows/WindowLifecycleObservation.h"

namespace mirel::app {
namespace {

// Records the callbacks of one window; the open callback finishes only when told to.
struct Recorder {
    std::vector<std::string> events;
    std::function<void()> finishOpen;
    bool holdsOpen = false;

    WindowLifecycleObservation* observe(QWidget& window) {
        return new WindowLifecycleObservation(
            window,
            [this](WindowIdentity, std::function<void()> done) {
                events.push_back("open");
                if (holdsOpen) {
                    // The event is logged before done() because done() can run the close callback
                    // straight away, which would otherwise be logged first.
                    finishOpen = [this, done = std::move(done)] {
                        events.push_back("open finished");
                        done();
                    };
                } else {
                    done();
                }
            },
            [this](WindowIdentity) { events.push_back("will close"); },
            [this](WindowIdentity, std::function<void()> done) {
                events.push_back("close");
                done();
            });
    }
};

TEST(WindowLifecycleObservation, ReportsOpenWillCloseAndCloseOnceEachInOrder) {
    QMainWindow window;
    Recorder recorder;
    WindowLifecycleObservation* observation = recorder.observe(window);
    EXPECT_EQ(observation->identity(), reinterpret_cast<WindowIdentity>(&window));
    EXPECT_TRUE(recorder.events.empty());
    // Only the first show counts as an open; the second windowWillClose and the real close add
    // nothing either.
    window.show();
    window.hide();
    window.show();
    observation->windowWillClose();
    observation->windowWillClose();
    window.close();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "will close", "close"}));
}

TEST(WindowLifecycleObservation, TheCloseWaitsForTheOpenToFinish) {
    QMainWindow window;
    Recorder recorder;
    recorder.holdsOpen = true;
    WindowLifecycleObservation* observation = recorder.observe(window);
    window.show();
    observation->windowWillClose();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "will close"}));
    // The pending close runs inside this call, with no turn of the event loop in between.
    recorder.finishOpen();
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"open", "will close", "open finished", "close"}));
}

TEST(WindowLifecycleObservation, AWindowThatNeverShowedReportsNothing) {
    QMainWindow window;
    Recorder recorder;
    WindowLifecycleObservation* observation = recorder.observe(window);
    observation->windowWillClose();
    // The close came before any show, so even this later show is not reported.
    window.show();
    EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
}  // namespace mirel::app
