#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"

// The application's windows and models run on a Qt event loop: the tests run inside one, on the
// off-screen platform, in English unless a test switches.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirel"));
    QApplication::setApplicationVersion(QStringLiteral("0.0.0-test"));
    QApplication::setQuitOnLastWindowClosed(false);
    mirel::support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    mirel::widgets::applyApplicationLook(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
