/*
 * Checks texts and access requests with rules that build on one another: the code rule adds its
 * own tests to the shared text bound, and the request check tests the resource code before the
 * request identifier, so a request with both wrong reports the code.
 */
#include "Mirel/Downloads/ResourceAccessValidation.h"

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::downloads::ResourceAccessValidation {

bool isBounded(std::string_view text, std::size_t maximumCharacters) {
    return catalog::DeviceCatalogValueValidator::isBoundedText(text, maximumCharacters);
}

bool resourceCodeIsSafe(std::string_view code) {
    // The dot is an allowed character, so ".." needs its own test: "a.b" passes, while "a..b"
    // fails.
    return isBounded(code, 128) && code.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(code, "-_.");
}

void validate(const scene::ResourceAccessAuthorizationRequest& request) {
    if (!resourceCodeIsSafe(request.resourceCode)) {
        throw scene::ProjectOperationFailure(
            scene::ProjectOperationFailure::Code::resourceAccessDenied,
            "The resource identifier is invalid.", false, true, std::nullopt,
            "Choose an available resource and try again.");
    }
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
}

}  // namespace mirel::downloads::ResourceAccessValidation
