/*
 * Drives the application's windows and models from the test's own thread: it turns the Qt event
 * loop until a condition holds or for a number of turns, collects the project cards of a root
 * view, and points the environment at a temporary home. That home settles the reaper's and the
 * pool's threads before it touches a variable, both when it is made and when it goes.
 */
#include "App/AppTestSupport.h"

#include "Mirel/Account/Service/AccountRecords.h"
#include "Mirel/App/Windows/MirelRootView.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <cstdlib>

#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/ThreadReaper.h"

namespace mirel::app::testing {

account::AccountUser ada() {
    return {"1234567890", {}, std::string("ada@example.com"), std::string("Ada"), {}, false};
}

std::vector<dashboard::DashboardCard*> projectCards(const MirelRootView& view) {
    std::vector<dashboard::DashboardCard*> cards;
    if (view.dashboardView().selection() != dashboard::DashboardDestination::projects) {
        view.dashboardView().selectDestination(dashboard::DashboardDestination::projects);
    }
    for (dashboard::DashboardCard* card : view.dashboardView().page().cards()) {
        // A page can hold other cards too; the object name's prefix picks out the projects.
        if (card->objectName().startsWith(QStringLiteral("dashboard.project."))) {
            cards.push_back(card);
        }
    }
    return cards;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds returns true at
        // once, whatever the timeout.
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves DeferredDelete events undelivered when no event loop is running, so
        // a widget given to deleteLater would outlive the wait without this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

void pumpEvents(int turns) {
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

void settleThreadsThatReadTheEnvironment() {
    support::ThreadReaper::joinAll();
    QThreadPool::globalInstance()->waitForDone();
}

TemporaryDesktopHome::TemporaryDesktopHome() {
    settleThreadsThatReadTheEnvironment();
    const std::pair<const char*, std::filesystem::path> variables[] = {
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CACHE_HOME", cacheHome()},
        {"XDG_CONFIG_HOME", root() / "config"},
        {"XDG_RUNTIME_DIR", runtimeDirectory()},
    };
    for (const auto& [name, value] : variables) {
        const char* previous = std::getenv(name);
        // nullopt records a variable that was unset, which is not the same as one set to an empty
        // string: the destructor unsets the first and sets the second.
        saved_.emplace_back(
            name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
        std::filesystem::create_directories(value);
        // The permissions are replaced, not added to, which leaves 0700, the mode the XDG
        // specification demands of the runtime directory.
        std::filesystem::permissions(value, std::filesystem::perms::owner_all);
        ::setenv(name, value.c_str(), 1);
    }
    const char* override = std::getenv("MIREL_HOME_OVERRIDE");
    saved_.emplace_back("MIREL_HOME_OVERRIDE",
                        override != nullptr ? std::optional<std::string>(override) : std::nullopt);
    ::unsetenv("MIREL_HOME_OVERRIDE");
    support::setContainerRootOverrideForTesting(std::nullopt);
}

TemporaryDesktopHome::~TemporaryDesktopHome() {
    // The threads settle before the first setenv, and the variables are back before temporary_ is
    // destroyed, since members go after this body.
    settleThreadsThatReadTheEnvironment();
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

}  // namespace mirel::app::testing
