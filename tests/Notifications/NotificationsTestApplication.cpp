#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include "TestSupport/PostedEventsAtExit.h"

namespace {

// Models and views need the application before any fixture is built: offscreen platform, and
// the shared OpenGL contexts the web views ask for.
class NotificationsEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (QApplication::instance() != nullptr) {
            return;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "NotificationsTests";
        static char* argv[] = {name, nullptr};
        static QApplication* application = new QApplication(argc, argv);
        mirel::testing::deliverPostedEventsAfterTheLastTest();
        (void)application;
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new NotificationsEnvironment);

}  // namespace
