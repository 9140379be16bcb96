/*
 * Drives the dashboard loading use case against two fake catalogs, one for projects and one for
 * templates, whose answers each test replaces with lambdas. execute checks the limit, then
 * cancellation, and only then asks both catalogs concurrently, waits for both and joins their
 * lists and warnings. Gates put the two sides into a known order, so the tests need no sleeps.
 * Answers may run on other threads and capture locals by reference, which works only because
 * execute does not return or throw before both sides have ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "Dashboard/DashboardTestCatalogs.h"
#include "Mirel/Dashboard/Content/DashboardContentError.h"
#include "Mirel/Dashboard/Content/LoadDashboardContentUseCase.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::dashboard {
namespace {

using testing::FakeProjectCatalog;
using testing::FakeTemplateCatalog;
using testing::Gate;
using ContentErrorCode = DashboardContentError::Code;

// The use case is built from the two fakes and must be declared after them, since members are
// initialised in declaration order and destroyed in reverse. Answers set on the fakes later still
// reach it.
class LoadDashboardContent : public ::testing::Test {
protected:
    // The error `execute` throws, or none.
    std::optional<DashboardContentError> errorOf(int limit, std::stop_token stop = {}) {
        try {
            // The default stop token has no stop source behind it, so it never asks for a stop.
            // Exceptions of other types are not caught here and fail the calling test.
            useCase.execute({limit}, stop);
            return std::nullopt;
        } catch (const DashboardContentError& error) {
            return error;
        }
    }

    FakeProjectCatalog projects;
    FakeTemplateCatalog templates;
    LoadDashboardContentUseCase useCase{projects, templates};
};

TEST_F(LoadDashboardContent, LimitOutsideOneToFiftyFailsBeforeAnyCatalog) {
    for (const int limit : {0, -1, 51}) {
        const auto error = errorOf(limit);
        ASSERT_TRUE(error.has_value()) << limit;
        EXPECT_EQ(*error, LoadDashboardContentUseCase::invalidLimitError());
        EXPECT_EQ(error->message, "The recent project limit must be between 1 and 50.");
        EXPECT_FALSE(error->retryable);
    }
    // An invalid limit is reported even when the task is cancelled too.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_EQ(errorOf(0, cancelled.get_token())->code, ContentErrorCode::invalidArgument);
    // With a valid limit the same cancelled token gives the cancelled error, still before either
    // catalog is called, as the zero counts below show.
    EXPECT_EQ(errorOf(1, cancelled.get_token())->code, ContentErrorCode::cancelled);
    EXPECT_EQ(projects.calls(), 0);
    EXPECT_EQ(templates.calls(), 0);

    std::vector<std::size_t> limits;
    // The vector needs no lock: only the project answer writes to it, the two execute calls follow
    // each other, and it is read after both.
    projects.setAnswer([&](std::size_t limit, std::stop_token) {
        limits.push_back(limit);
        return DashboardCatalogSnapshot<DashboardProjectSummary>{};
    });
    useCase.execute({1}, {});
    useCase.execute({50}, {});
    EXPECT_EQ(limits, (std::vector<std::size_t>{1, 50}));
}

TEST_F(LoadDashboardContent, RunsBothCatalogsAtOnceAndJoinsTheirListsAndWarnings) {
    Gate templateStarted;
    projects.setAnswer([&](std::size_t, std::stop_token stop) {
        // Only answers once the template catalog runs at the same time.
        EXPECT_TRUE(templateStarted.wait(stop));
        return DashboardCatalogSnapshot<DashboardProjectSummary>{
            {testing::projectSummary("project_a")},
            {{DashboardContentWarningCode::projectPackageDamaged, "project_x.mirel"}}};
    });
    templates.setAnswer([&](std::stop_token) {
        templateStarted.open();
        return DashboardCatalogSnapshot<DashboardTemplateSummary>{
            {testing::templateSummary("template_project_a")},
            {{DashboardContentWarningCode::templateResourceUnavailable, "template_project_b"}}};
    });
    const DashboardContentResult result = useCase.execute({50}, {});
    ASSERT_EQ(result.recentProjects.size(), 1u);
    EXPECT_EQ(result.recentProjects[0].id, "project_a");
    ASSERT_EQ(result.templates.size(), 1u);
    ASSERT_EQ(result.warnings.size(), 2u);
    // Project warnings come before template warnings in the joined list. The order does not depend
    // on which catalog got going first; here that is the template side.
    EXPECT_EQ(result.warnings[0].code, DashboardContentWarningCode::projectPackageDamaged);
    EXPECT_EQ(result.warnings[1].code, DashboardContentWarningCode::templateResourceUnavailable);
}

TEST_F(LoadDashboardContent, EmptyCatalogsGiveEmptyLists) {
    EXPECT_EQ(useCase.execute({50}, {}), DashboardContentResult{});
}

TEST_F(LoadDashboardContent, ProjectFailureStopsAndAwaitsTheTemplateSide) {
    std::atomic<bool> templateEnded = false;
    Gate templateRunning;
    templates.setAnswer(
        [&](std::stop_token stop) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
            templateRunning.open();
            Gate never;
            never.wait(stop);  // returns only when the use case stops this side
            templateEnded = true;
            throw support::OperationCancelled();
        });
    projects.setAnswer(
        [&](std::size_t,
            std::stop_token stop) -> DashboardCatalogSnapshot<DashboardProjectSummary> {
            // Holds the failure back until the template answer is running. Otherwise that side
            // could be stopped before it started, and templateEnded would stay false.
            templateRunning.wait(stop);
            throw std::runtime_error("disk gone");
        });
    // The template side ends with OperationCancelled as a result of the stop, yet the caller sees
    // the error derived from the project failure and not a cancellation.
    EXPECT_EQ(errorOf(50), LoadDashboardContentUseCase::unavailableError());
    EXPECT_TRUE(templateEnded);
}

TEST_F(LoadDashboardContent, MapsTemplateFailures) {
    const DashboardContentError integrity(ContentErrorCode::resourceIntegrityFailed,
                                          "Templates damaged.", false, true);
    templates.setAnswer([&](std::stop_token) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
        throw integrity;
    });
    // A DashboardContentError from a catalog passes through unchanged, with its own code, message
    // and flags. Any other exception, such as the logic_error below, is replaced by the general
    // unavailable error.
    EXPECT_EQ(errorOf(50), integrity);
    templates.setAnswer([](std::stop_token) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
        throw std::logic_error("unrelated");
    });
    const auto unavailable = errorOf(50);
    EXPECT_EQ(unavailable, LoadDashboardContentUseCase::unavailableError());
    EXPECT_EQ(unavailable->message, "Dashboard content is temporarily unavailable.");
    EXPECT_EQ(unavailable->suggestedAction, "Retry loading the dashboard.");
}

TEST_F(LoadDashboardContent, CancellingTheCallerCancelsBothSides) {
    std::atomic<int> ended = 0;
    Gate bothRunning;
    std::atomic<int> running = 0;
    auto waitForStop = [&](std::stop_token stop) {
        // The increment is atomic, so exactly one side sees 2 and opens the gate, whichever
        // arrives second.
        if (++running == 2) {
            bothRunning.open();
        }
        Gate never;
        never.wait(stop);
        ++ended;
        throw support::OperationCancelled();
    };
    projects.setAnswer(
        [&](std::size_t,
            std::stop_token stop) -> DashboardCatalogSnapshot<DashboardProjectSummary> {
            // waitForStop ends by throwing, so the return after it is not reached; it only gives
            // the lambda a value for its declared return type.
            waitForStop(stop);
            return {};
        });
    templates.setAnswer(
        [&](std::stop_token stop) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
            waitForStop(stop);
            return {};
        });
    std::stop_source caller;
    // Requests the stop only once both sides are waiting. The thread is declared after the gate
    // and the stop source it uses, so its joining destructor runs before they are destroyed.
    std::jthread canceller([&] {
        bothRunning.wait({});
        caller.request_stop();
    });
    const auto error = errorOf(50, caller.get_token());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, LoadDashboardContentUseCase::cancelledError());
    EXPECT_EQ(error->message, "Dashboard loading was cancelled.");
    // Both answers have counted themselves by the time execute throws, so neither side is left
    // running.
    EXPECT_EQ(ended, 2);
}

}  // namespace
}  // namespace mirel::dashboard
