/*
 * Runs the two catalog calls side by side and joins their outcomes into one result or one error.
 * The template call has a thread of its own and leaves either a snapshot or an exception in locals
 * of execute, which are read only after that thread is joined. The project call runs on the
 * caller's thread, and its failure takes precedence over a template failure. Failures leave as
 * DashboardContentError after passing through one mapping.
 */
#include "Mirel/Dashboard/Content/LoadDashboardContentUseCase.h"

#include <exception>
#include <optional>
#include <thread>

#include "Mirel/Dashboard/Content/DashboardContentError.h"
#include "Mirel/Dashboard/Content/DashboardProjectCatalog.h"
#include "Mirel/Dashboard/Content/DashboardTemplateCatalog.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::dashboard {

namespace {

using ContentErrorCode = DashboardContentError::Code;

// One failure of a catalog call as the load reports it.
DashboardContentError mappedError(const std::exception_ptr& failure) {
    // Rethrowing recovers the type of the stored exception so that the handlers can sort it. A
    // catalog's own content error keeps its code and text.
    try {
        std::rethrow_exception(failure);
    } catch (const support::OperationCancelled&) {
        return LoadDashboardContentUseCase::cancelledError();
    } catch (const DashboardContentError& error) {
        return error;
    } catch (...) {
        return LoadDashboardContentUseCase::unavailableError();
    }
}

}  // namespace

// Only references are kept, so both catalogs must outlive this object.
LoadDashboardContentUseCase::LoadDashboardContentUseCase(DashboardProjectCatalog& projectCatalog,
                                                         DashboardTemplateCatalog& templateCatalog)
    : projectCatalog_(projectCatalog), templateCatalog_(templateCatalog) {}

DashboardContentError LoadDashboardContentUseCase::invalidLimitError() {
    return DashboardContentError(ContentErrorCode::invalidArgument,
                                 "The recent project limit must be between 1 and 50.",
                                 /*retryable=*/false, /*projectUnchanged=*/true,
                                 "Use a recent project limit from 1 through 50.");
}

DashboardContentError LoadDashboardContentUseCase::cancelledError() {
    return DashboardContentError(ContentErrorCode::cancelled, "Dashboard loading was cancelled.",
                                 /*retryable=*/true, /*projectUnchanged=*/true,
                                 "Load the dashboard again when ready.");
}

DashboardContentError LoadDashboardContentUseCase::unavailableError() {
    return DashboardContentError(
        ContentErrorCode::resourceUnavailable, "Dashboard content is temporarily unavailable.",
        /*retryable=*/true, /*projectUnchanged=*/true, "Retry loading the dashboard.");
}

DashboardContentResult LoadDashboardContentUseCase::execute(
    const LoadDashboardContentRequest& request, std::stop_token stop) const {
    // Also makes the later cast to std::size_t sound, since a negative limit would become a huge
    // count.
    if (request.recentLimit < 1 || request.recentLimit > kMaximumRecentLimit) {
        throw invalidLimitError();
    }
    if (stop.stop_requested()) {
        throw cancelledError();
    }

    // The template side: its own thread with its own stop source, stopped when the caller stops
    // or when the project side fails.
    std::optional<DashboardCatalogSnapshot<DashboardTemplateSummary>> templates;
    // An exception that left the thread function would end the process, so it is stored here.
    // Joining the thread orders its writes before the reads below, which is why no lock is needed.
    std::exception_ptr templateFailure;
    // Declared after the two variables it writes, so on any exit it is destroyed, and thereby
    // joined, before they are.
    std::jthread templateTask([this, &templates, &templateFailure](std::stop_token taskStop) {
        try {
            templates = templateCatalog_.templates(taskStop);
        } catch (...) {
            templateFailure = std::current_exception();
        }
    });
    // If the caller has already asked to stop, the callback runs at once during construction.
    // Being declared after the thread, it is unregistered before the thread object goes away.
    std::stop_callback forwardStop(stop, [&templateTask] { templateTask.request_stop(); });

    std::optional<DashboardCatalogSnapshot<DashboardProjectSummary>> projects;
    std::exception_ptr projectFailure;
    try {
        projects =
            projectCatalog_.recentProjects(static_cast<std::size_t>(request.recentLimit), stop);
    } catch (...) {
        projectFailure = std::current_exception();
    }
    if (projectFailure) {
        // The template result is of no use any more; stopping first shortens the wait, and the
        // join keeps the call from returning while that thread runs.
        templateTask.request_stop();
        templateTask.join();
        throw mappedError(projectFailure);
    }

    templateTask.join();
    if (templateFailure) {
        throw mappedError(templateFailure);
    }

    DashboardContentResult result;
    // Both optionals hold a value here: each call either filled its snapshot or stored an
    // exception that was thrown above.
    result.recentProjects = std::move(projects->items);
    result.templates = std::move(templates->items);
    result.warnings = std::move(projects->warnings);
    result.warnings.insert(result.warnings.end(), templates->warnings.begin(),
                           templates->warnings.end());
    return result;
}

}  // namespace mirel::dashboard
