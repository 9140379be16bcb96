#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// The failures of render job records, the job store and the coordinator.
namespace RenderJobFailures {
using scene::ProjectOperationFailure;
// "project_unreadable": a record that fails its checks.
ProjectOperationFailure recordUnreadable();
// "render_job_not_found".
ProjectOperationFailure jobNotFound();
// "project_library_unavailable": the job folder or its lock cannot be used.
ProjectOperationFailure storageUnavailable();
// "render_job_state_conflict" of the store's generation check.
ProjectOperationFailure storeStateConflict();
// "render_job_state_conflict" after three lost read-modify-write attempts.
ProjectOperationFailure changedConcurrently();
// "render_job_state_conflict": 64 cancel receipts already stored.
ProjectOperationFailure receiptLimitReached();
// "request_id_reused".
ProjectOperationFailure requestIDReused();
// "permission_denied": the job belongs to another project.
ProjectOperationFailure jobOfOtherProject();
// "render_job_interrupted", recorded in a job whose worker stopped.
ProjectOperationFailure interrupted();
// "revision_conflict": a negative expected revision.
ProjectOperationFailure invalidRevision();
// "invalid_operation": the job did not fail in a way that may be retried.
ProjectOperationFailure notRetryable();
// "unsupported_format": the renderer cannot produce the output.
ProjectOperationFailure outputNotAvailable();
}  // namespace RenderJobFailures

}  // namespace mirel::render
