#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/TestSupport.h"

class QWidget;

namespace mirel::dashboard {
class DashboardCard;
class DashboardView;
class DashboardViewModel;
}  // namespace mirel::dashboard

namespace mirel::dashboard::testing {

// Makes the one QApplication of the test run, on the offscreen platform unless another is set.
void ensureDashboardTestApplication();

// Runs the event loop until `condition` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The dashboard window's content over the real project library of a temporary desktop home:
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_CONFIG_HOME point into it while the graph lives (so the
// desktop Trash is the home's), the recent projects come from the library's packages, the
// templates and devices from the catalogs this build ships, and deletions go through the
// repository to that Trash. Nobody needs to sign in.
class DashboardViewTestGraph {
public:
    // `serviceUnavailable`: the devices come from a service that cannot list its catalog, with
    // the shipped catalog standing in for it.
    explicit DashboardViewTestGraph(bool serviceUnavailable = false);
    ~DashboardViewTestGraph();
    DashboardViewTestGraph(const DashboardViewTestGraph&) = delete;
    DashboardViewTestGraph& operator=(const DashboardViewTestGraph&) = delete;

    // "<library>/<projectID>.mirel" holding a minimal document named `name`, last changed
    // `minutesAgo` minutes ago (recent projects list the latest change first).
    std::filesystem::path addProject(const std::string& projectID, const std::string& name,
                                     int minutesAgo = 0);
    const std::filesystem::path& library() const { return library_; }
    // The desktop Trash's "files" folder.
    std::filesystem::path trashFiles() const;

    // Builds and shows the view (1280 × 860) and waits until the first content load and the device
    // catalog have settled. `chooseProjectFile` stands in for the project file panel when given.
    DashboardView& show(
        std::function<std::optional<std::filesystem::path>(QWidget*)> chooseProjectFile = {});
    DashboardView& view() const { return *view_; }
    DashboardViewModel& model() const;
    // The cards the visible page shows, in order.
    std::vector<DashboardCard*> cards() const;
    // The cards whose object name starts with `prefix` ("dashboard.project.").
    std::vector<DashboardCard*> cards(const QString& prefix) const;

private:
    struct Services;

    mirel::testing::TemporaryDirectory home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::filesystem::path library_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<DashboardView> view_;
};

}  // namespace mirel::dashboard::testing
