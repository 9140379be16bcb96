/*
 * Checks text against the creation limits and turns whatever a creation step threw into one kind
 * of project failure. Both identifier checks go through isBounded, which joins the caller's
 * character limit with a fixed byte limit. rethrowMapped looks at the stop token as well as the
 * type of the exception, so a requested stop outranks the failure that arrived with it.
 */
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::dashboard::DashboardCreationText {

namespace {
constexpr std::size_t kMaximumBytes = 1024;
constexpr std::size_t kCatalogIdentifierCharacters = 240;
}  // namespace

bool isBounded(std::string_view text, std::size_t maximumCharacters) {
    return support::isBoundedText(text, maximumCharacters, kMaximumBytes);
}

bool isSafeIdentifier(std::string_view text, std::size_t maximumCharacters) {
    // A single dot is an allowed character, so the pair needs its own check: "a.b" passes and
    // "a..b" fails.
    return isBounded(text, maximumCharacters) && text.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(text, "-_.");
}

bool isUsableCatalogIdentifier(std::string_view text) {
    return isBounded(text, kCatalogIdentifierCharacters);
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
}

void rethrowMapped(const std::exception_ptr& failure, const std::stop_token& stop,
                   const scene::ProjectOperationFailure& fallback, bool convertsDomainFailures) {
    // Rethrowing inside the try lets the handlers sort the failure by its type.
    try {
        std::rethrow_exception(failure);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure& projectFailure) {
        if (stop.stop_requested() &&
            projectFailure.code != scene::ProjectOperationFailure::Code::cancelled) {
            // The task was cancelled and a collaborator reported it its own way.
            throw scene::ProjectRequestValidator::cancelledFailure();
        }
        // A bare throw passes on the same exception object, so its code and details stay as they
        // were.
        throw;
    } catch (const scene::SceneDomainFailure& domainFailure) {
        if (stop.stop_requested()) {
            throw scene::ProjectRequestValidator::cancelledFailure();
        }
        if (convertsDomainFailures) {
            throw scene::ProjectOperationFailure(domainFailure);
        }
        throw fallback;
    } catch (...) {
        if (stop.stop_requested()) {
            throw scene::ProjectRequestValidator::cancelledFailure();
        }
        throw fallback;
    }
}

}  // namespace mirel::dashboard::DashboardCreationText
