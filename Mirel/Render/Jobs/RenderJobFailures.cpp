/*
 * Builds the failures used for render jobs, with code, message, retry flag and suggested action
 * fixed in one place. The functions return the failure and do not throw it, so a caller can either
 * throw it or store it in a record.
 */
#include "Mirel/Render/Jobs/RenderJobFailures.h"

namespace mirel::render::RenderJobFailures {

using Code = ProjectOperationFailure::Code;

namespace {
// The retry flag has effects beyond display: RenderOutputJobChanges::failed copies it into the
// job's retryEligible.
ProjectOperationFailure make(Code code, const char* message, bool retryable, const char* action) {
    return ProjectOperationFailure(code, message, retryable, true, std::nullopt, action);
}
}  // namespace

// Not retryable, because reading the same bytes again gives the same result.
ProjectOperationFailure recordUnreadable() {
    return make(Code::projectUnreadable, "The render job record is not readable.", false,
                "Inspect the Mirel render job storage.");
}
ProjectOperationFailure jobNotFound() {
    return make(Code::renderJobNotFound, "The render job was not found.", false,
                "Submit a new render job.");
}
ProjectOperationFailure storageUnavailable() {
    return make(Code::projectLibraryUnavailable,
                "Mirel could not access persistent render job storage.", true,
                "Check the Mirel Application Support directory.");
}
ProjectOperationFailure storeStateConflict() {
    return make(Code::renderJobStateConflict, "The render job changed concurrently.", true,
                "Read the latest render job state and retry.");
}
// Has the same code, message and retry flag as storeStateConflict; only the suggested action is
// worded differently, so code that tests the failure code cannot tell them apart.
ProjectOperationFailure changedConcurrently() {
    return make(Code::renderJobStateConflict, "The render job changed concurrently.", true,
                "Read the latest job state and retry.");
}
// Shares its code with the two conflicts above but is not retryable, so the code alone does not
// tell a caller whether to try again.
ProjectOperationFailure receiptLimitReached() {
    return make(Code::renderJobStateConflict, "The render job command receipt limit was reached.",
                false, "Submit a new render job.");
}
ProjectOperationFailure requestIDReused() {
    return make(Code::requestIDReused,
                "This render request identifier was reused with different input.", false,
                "Create a new request identifier.");
}
ProjectOperationFailure jobOfOtherProject() {
    return make(Code::permissionDenied, "The render job does not belong to this project.", false,
                "Use a job created for the selected project.");
}
// Stored in the job by RenderOutputJobChanges::interrupted, which sets retryEligible to true
// itself; the flag here has to agree with that.
ProjectOperationFailure interrupted() {
    return make(Code::renderJobInterrupted,
                "The render worker stopped before completing the output.", true,
                "Retry the render job.");
}
ProjectOperationFailure invalidRevision() {
    return make(Code::revisionConflict, "The selected project revision is invalid.", true,
                "Reload the Dashboard and choose the project again.");
}
ProjectOperationFailure notRetryable() {
    return make(Code::invalidOperation, "This render job cannot be retried.", false,
                "Submit a new render job.");
}
ProjectOperationFailure outputNotAvailable() {
    return make(Code::unsupportedFormat, "The requested render output is not available.", false,
                "Choose a supported output specification.");
}

}  // namespace mirel::render::RenderJobFailures
