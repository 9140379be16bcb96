/*
 * Creates the test process's Qt application on first need and handles events in eight fixed
 * rounds, so work that posts more work gets a turn.
 */
#include "Workspace/Session/WorkspaceTestApplication.h"

#include <QCoreApplication>
#include <QEventLoop>
#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::workspace {

void ensureWorkspaceTestApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // Static because QCoreApplication keeps referring to argc and argv for as long as it exists.
    static int argc = 1;
    static char name[] = "WorkspaceSessionTests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    mirel::testing::deliverPostedEventsAfterTheLastTest();
    (void)application;
}

void pumpEvents() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

}  // namespace mirel::workspace
