/*
 * Provides catalogs whose answers a test chooses, and a gate that holds a worker thread until the
 * test opens it. Each catalog counts the call and copies its answer under the lock, then runs the
 * copy unlocked. An answer can therefore block at a gate while the test still reads the count or
 * sets the next answer.
 */
#include "Dashboard/DashboardTestCatalogs.h"

#include "Mirel/Support/ISO8601.h"

namespace mirel::dashboard::testing {

void Gate::open() {
    std::lock_guard lock(mutex_);
    isOpen_ = true;
    opened_.notify_all();
}

bool Gate::wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Returns the flag's value at the end of the wait: true once open, even if stop has also
    // fired, and false when stop fires first. Nothing closes the gate again, so later waits pass
    // at once.
    return opened_.wait(lock, stop, [this] { return isOpen_; });
}

DashboardCatalogSnapshot<DashboardProjectSummary> FakeProjectCatalog::recentProjects(
    std::size_t limit, std::stop_token stop) {
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        answer = answer_;
    }
    return answer(limit, stop);
}

void FakeProjectCatalog::setAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

int FakeProjectCatalog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

DashboardCatalogSnapshot<DashboardTemplateSummary> FakeTemplateCatalog::templates(
    std::stop_token stop) {
    Answer answer;
    {
        std::lock_guard lock(mutex_);
        ++calls_;
        answer = answer_;
    }
    return answer(stop);
}

void FakeTemplateCatalog::setAnswer(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
}

int FakeTemplateCatalog::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

DashboardProjectSummary projectSummary(const std::string& id, std::int64_t revision) {
    DashboardProjectSummary summary;
    summary.id = id;
    summary.name = "Project " + id;
    summary.revision = revision;
    // A fixed time makes two summaries with the same id and revision equal, so tests can compare
    // whole values.
    summary.updatedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    summary.canvasWidth = 1920;
    summary.canvasHeight = 1080;
    return summary;
}

DashboardTemplateSummary templateSummary(const std::string& id) {
    DashboardTemplateSummary summary;
    summary.id = id;
    summary.name = "Template " + id;
    summary.source = "resource_catalog";
    summary.packID = "mirel.templates";
    summary.packVersion = "1";
    summary.licenseReference = "internal";
    return summary;
}

}  // namespace mirel::dashboard::testing
