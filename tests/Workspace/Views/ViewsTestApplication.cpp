/*
 * Creates the one QApplication the widget tests share, when it is first needed, and pumps its
 * events on request. Later calls find the instance and return at once.
 */
#include "Workspace/Views/ViewsTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::workspace {

void ensureViewsTestApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    // Qt picks its platform plugin while the application is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv for its whole life, so they are static too.
    static int argc = 1;
    static char name[] = "WorkspaceViewTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    mirel::testing::deliverPostedEventsAfterTheLastTest();
    (void)application;
}

void pumpEvents() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

namespace {

// Fixtures hold widgets as members, built before their SetUp: the application comes first.
class ViewsTestEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { ensureViewsTestApplication(); }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ViewsTestEnvironment);

}  // namespace

}  // namespace mirel::workspace
