#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::testing {

// The widget application of a test program that shows views: made before any fixture is built,
// on the offscreen platform unless the run names another, and shared by every test of the program.
// Register it once per program:
//   ::testing::AddGlobalTestEnvironment(new OffscreenWidgetsApplication("SomeTests"));
class OffscreenWidgetsApplication final : public ::testing::Environment {
public:
    explicit OffscreenWidgetsApplication(const char* programName) : programName_(programName) {}

    void SetUp() override {
        if (QCoreApplication::instance() != nullptr)
            return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps argc and argv for its lifetime, which is the program's.
        static int argc = 1;
        static QByteArray name(programName_);
        static char* argv[] = {name.data(), nullptr};
        static QApplication* application = new QApplication(argc, argv);
        mirel::testing::deliverPostedEventsAfterTheLastTest();
        (void)application;
    }

private:
    const char* programName_;
};

}  // namespace mirel::testing
