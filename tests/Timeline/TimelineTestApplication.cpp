#include <gtest/gtest.h>

#include <QApplication>

#include "Mirel/Widgets/Motion.h"
#include "TestSupport/PostedEventsAtExit.h"

namespace {

// Fixtures hold models and widgets as members, built before their SetUp: the application comes
// first. Views draw off screen, and change state at once (reduced motion) unless a test switches
// animations on.
class TimelineTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        mirel::widgets::Motion::setReducedOverride(true);
        if (QApplication::instance() != nullptr)
            return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "TimelineTests";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        mirel::testing::deliverPostedEventsAfterTheLastTest();
        (void)application;
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TimelineTestEnvironment);

}  // namespace
