/*
 * Validates a still by running the shared open and decode steps inside the shared error wrapper,
 * with one failure standing for both a refused file and an image that does not match.
 */
#include "Mirel/Render/Validation/StillImageOutputValidator.h"

#include "Mirel/Render/Validation/OutputValidationSupport.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::StillImageOutputValidator {

scene::ProjectOperationFailure failure() {
    return OutputValidationSupport::integrityFailure("workspace.export.frameEncodingFailure");
}

void validate(const std::filesystem::path& file, RasterFrameFormat format, std::int64_t width,
              std::int64_t height, std::stop_token stop) {
    OutputValidationSupport::runValidation(
        [&] {
            support::throwIfCancelled(stop);
            const support::FileDescriptor descriptor =
                OutputValidationSupport::openNonEmptyRegularFile(file);
            if (!descriptor ||
                !OutputValidationSupport::holdsOneImage(descriptor.get(), format, width, height)) {
                throw failure();
            }
            // A stop requested while the image was decoding is reported as a cancellation, not as
            // success.
            support::throwIfCancelled(stop);
        },
        failure);
}

}  // namespace mirel::render::StillImageOutputValidator
