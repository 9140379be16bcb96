#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TestSupport.h"

namespace mirel::account {
struct AccountUser;
}

namespace mirel::dashboard {
class DashboardCard;
}

namespace mirel::app {
class MirelRootView;
}

namespace mirel::app::testing {

// The recent-project cards of the dashboard's projects page (shown first when another page is),
// in order.
std::vector<dashboard::DashboardCard*> projectCards(const MirelRootView& view);

// Ada's signed-in account (ada@example.com, no WeChat connection).
account::AccountUser ada();

// Runs the event loop until `condition` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Runs the event loop for a few turns.
void pumpEvents(int turns = 8);

// Waits for the threads a closed window left finishing (its renderer's teardown on the reaper's
// thread, the global pool's tasks). setenv and unsetenv may move the environment while another
// thread reads it, as Mesa does while it tears a context down: a test changes a variable only
// after this.
void settleThreadsThatReadTheEnvironment();

// A temporary home for the application: XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR point into it while it lives (their previous values come back afterwards), and
// no container override is in force.
class TemporaryDesktopHome {
public:
    TemporaryDesktopHome();
    ~TemporaryDesktopHome();
    TemporaryDesktopHome(const TemporaryDesktopHome&) = delete;
    TemporaryDesktopHome& operator=(const TemporaryDesktopHome&) = delete;

    const std::filesystem::path& root() const { return temporary_.path(); }
    std::filesystem::path dataHome() const { return root() / "data"; }
    std::filesystem::path cacheHome() const { return root() / "cache"; }
    std::filesystem::path runtimeDirectory() const { return root() / "runtime"; }
    // The managed default project library: <data>/Mirel/Projects.
    std::filesystem::path library() const { return dataHome() / "Mirel" / "Projects"; }

private:
    mirel::testing::TemporaryDirectory temporary_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace mirel::app::testing
