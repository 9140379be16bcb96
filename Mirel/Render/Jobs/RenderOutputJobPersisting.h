#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Render/Jobs/RenderOutputJobRecord.h"

namespace mirel::render {

// The persistence of render jobs. Every operation is atomic with respect to every other user of
// the same store, in this process or another. Failures are ProjectOperationFailure values or
// FileOperationFailure for file-system errors.
class RenderOutputJobPersisting {
public:
    virtual ~RenderOutputJobPersisting() = default;
    // Stores a new record, or returns the stored one for an identical repeat (same fingerprint
    // and request); another request under the same job identifier is "request_id_reused".
    virtual RenderOutputJobRegistration registerJob(const RenderOutputJobRecord& record) = 0;
    // The record, or nothing when the job has none. A malformed identifier is
    // "render_job_not_found".
    virtual std::optional<RenderOutputJobRecord> load(const std::string& jobID) = 0;
    // Compare-and-swap on `generation`: "render_job_state_conflict" when the stored generation is
    // not `expectedGeneration`; the change is validated as a legal transition.
    virtual RenderOutputJobRecord update(const RenderOutputJobRecord& record,
                                         std::int64_t expectedGeneration) = 0;
    // Whether a job that names the authorised output reference `referenceID` may still write
    // through it: one that has not ended, or one that failed, may be retried and has not been
    // (its retry is a new job under the same request). Unreadable records count as such a job, so
    // nothing in use is lost.
    virtual bool jobMayStillUseReference(const std::string& referenceID) = 0;
};

}  // namespace mirel::render
