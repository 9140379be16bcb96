/*
 * Gives widget tests one shared QApplication, made on first need, an event-processing wait and a
 * scoped override of reduced motion.
 */
#include "Widgets/WidgetsTestApplication.h"

#include <QApplication>
#include <QTest>

#include "Mirel/Widgets/Motion.h"
#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::widgets::testing {

void ensureWidgetsTestApplication() {
    if (QApplication::instance() != nullptr)
        return;
    // Must precede the constructor, which reads it; a platform already set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to these, so they must outlive it.
    static int argc = 1;
    static char name[] = "WidgetsTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    mirel::testing::deliverPostedEventsAfterTheLastTest();
    (void)application;
}

void waitFor(int milliseconds) {
    QTest::qWait(milliseconds);
}

ReducedMotionScope::ReducedMotionScope(bool reduced) {
    Motion::setReducedOverride(reduced);
}

ReducedMotionScope::~ReducedMotionScope() {
    Motion::setReducedOverride(std::nullopt);
}

}  // namespace mirel::widgets::testing
