#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

#include "Mirel/Dashboard/Content/DashboardProjectCatalog.h"
#include "Mirel/Dashboard/Content/DashboardTemplateCatalog.h"

namespace mirel::dashboard::testing {

// A gate a test opens to let blocked background work go on.
class Gate {
public:
    void open();
    // Waits until opened or until `stop` fires; returns whether it was opened.
    bool wait(std::stop_token stop);

private:
    std::mutex mutex_;
    std::condition_variable_any opened_;
    bool isOpen_ = false;
};

// A project catalog answering what the test sets; each call can wait at a gate first, and it
// counts its calls.
class FakeProjectCatalog final : public DashboardProjectCatalog {
public:
    using Answer = std::function<DashboardCatalogSnapshot<DashboardProjectSummary>(
        std::size_t, std::stop_token)>;

    DashboardCatalogSnapshot<DashboardProjectSummary> recentProjects(std::size_t limit,
                                                                     std::stop_token stop) override;
    void setAnswer(Answer answer);
    int calls() const;

private:
    mutable std::mutex mutex_;
    Answer answer_ = [](std::size_t, std::stop_token) {
        return DashboardCatalogSnapshot<DashboardProjectSummary>{};
    };
    int calls_ = 0;
};

class FakeTemplateCatalog final : public DashboardTemplateCatalog {
public:
    using Answer =
        std::function<DashboardCatalogSnapshot<DashboardTemplateSummary>(std::stop_token)>;

    DashboardCatalogSnapshot<DashboardTemplateSummary> templates(std::stop_token stop) override;
    void setAnswer(Answer answer);
    int calls() const;

private:
    mutable std::mutex mutex_;
    Answer answer_ = [](std::stop_token) {
        return DashboardCatalogSnapshot<DashboardTemplateSummary>{};
    };
    int calls_ = 0;
};

DashboardProjectSummary projectSummary(const std::string& id, std::int64_t revision = 1);
DashboardTemplateSummary templateSummary(const std::string& id);

}  // namespace mirel::dashboard::testing
