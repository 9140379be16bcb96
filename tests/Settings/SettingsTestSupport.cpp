/*
 * Gives the settings tests a shared QApplication, an event loop wait with a deadline, and a
 * temporary home that redirects the container folders for as long as it lives.
 */
#include "Settings/SettingsTestSupport.h"

#include <QApplication>
#include <QTest>

#include "Mirel/Support/ContainerDirectories.h"
#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::settings::testing {

void ensureApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps referring to argc and argv after construction, so they are static and
    // outlive this call.
    static int argc = 1;
    static char name[] = "SettingsTests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    mirel::testing::deliverPostedEventsAfterTheLastTest();
    (void)application;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // qWait handles events while it waits, so timers and queued results that the condition
        // depends on can arrive. A condition that already holds returns true before the deadline
        // is looked at.
        QTest::qWait(5);
    }
    return true;
}

TemporaryHome::TemporaryHome() {
    support::setContainerRootOverrideForTesting(directory_.path());
}

TemporaryHome::~TemporaryHome() {
    // The override is shared by the process, so homes must not overlap: destroying one clears the
    // root for both.
    support::setContainerRootOverrideForTesting(std::nullopt);
}

std::filesystem::path TemporaryHome::data() const {
    return support::applicationSupportDirectory();
}

std::filesystem::path TemporaryHome::caches() const {
    return support::cachesDirectory();
}

std::filesystem::path TemporaryHome::projects() const {
    return data() / "Projects";
}

std::filesystem::path TemporaryHome::folder(const std::string& name) const {
    const std::filesystem::path path = root() / "user" / name;
    std::filesystem::create_directories(path);
    return path;
}

}  // namespace mirel::settings::testing
