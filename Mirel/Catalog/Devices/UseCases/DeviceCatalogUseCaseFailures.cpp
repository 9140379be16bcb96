/*
 * Builds the failures that the device catalog use cases throw and narrows any exception to one of
 * them. The named functions share one failure code, so a caller tells them apart by message,
 * retryable flag and suggested action: range failures are retryable, integrity failures are not. A
 * use case calls reported from its outermost catch block and throws what it returns.
 */
#include "Mirel/Catalog/Devices/UseCases/DeviceCatalogUseCaseFailures.h"

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog::DeviceCatalogUseCaseFailures {
namespace {

using scene::ProjectOperationFailure;

constexpr const char* kReinstall = "Reinstall Mirel or update to a valid application build.";
constexpr const char* kShorterFilters = "Use shorter filters and request at most 100 resources.";

// Fixes the code shared by all failures built here. The caller supplies the text, whether a retry
// with a changed request can help, and the suggested action.
ProjectOperationFailure integrityFailure(const char* message, bool retryable,
                                         const char* suggestedAction) {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed, message,
                                   retryable, true, std::nullopt, suggestedAction);
}

}  // namespace

ProjectOperationFailure listFilterOutOfRange() {
    return integrityFailure("A device catalog filter is outside the supported range.", true,
                            kShorterFilters);
}

ProjectOperationFailure listLimitOutOfRange() {
    return integrityFailure("The device resource limit must be between 1 and 100.", true,
                            kShorterFilters);
}

ProjectOperationFailure listIntegrity() {
    return integrityFailure("The bundled device catalog could not be validated.", false,
                            kReinstall);
}

ProjectOperationFailure describeInvalidRequest() {
    return integrityFailure("Device resource identifiers are outside the supported range.", true,
                            "Describe no more than 100 installed device identifiers.");
}

ProjectOperationFailure describeIntegrity() {
    return integrityFailure("The requested device resource could not be validated.", false,
                            kReinstall);
}

ProjectOperationFailure sceneResourceInvalidRequest() {
    return integrityFailure("The scene resource query is outside the supported range.", true,
                            "Use at most 120 characters and request 1 to 100 resources.");
}

ProjectOperationFailure sceneResourceIntegrity() {
    return integrityFailure("The bundled scene resource catalog could not be validated.", false,
                            kReinstall);
}

// Rethrowing is how the type behind the exception_ptr is recovered. The integrity function is
// called only in the last branch, so a specific failure such as listLimitOutOfRange keeps its own
// message and is not replaced by the general one.
ProjectOperationFailure reported(std::exception_ptr error, ProjectOperationFailure (*integrity)()) {
    try {
        std::rethrow_exception(error);
    } catch (const support::OperationCancelled&) {
        return scene::ProjectRequestValidator::cancelledFailure();
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    } catch (...) {
        return integrity();
    }
}

}  // namespace mirel::catalog::DeviceCatalogUseCaseFailures
