/*
 * Plain argument and result values for the job coordinator's capability, status, retry and cancel
 * calls; they check nothing themselves.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Render/Output/RenderOutputCapability.h"
#include "Mirel/Render/Output/RenderOutputDefinitionV2.h"

namespace mirel::render {

struct CheckRenderOutputCapabilityRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    RenderOutputDefinitionV2 definition;
};

struct CheckRenderOutputCapabilityResult {
    std::string projectID;
    std::int64_t projectRevision = 0;
    RenderOutputCapability capability;
    friend bool operator==(const CheckRenderOutputCapabilityResult&,
                           const CheckRenderOutputCapabilityResult&) = default;
};

struct GetRenderOutputJobStatusRequest {
    std::string projectID;
    std::string jobID;
};

// Submits a failed, retry-eligible job's request again as a new job that names the old one.
struct RetryRenderOutputJobRequest {
    // No request identifier is needed: the new job's identifier derives from the original request
    // and the retried job, so repeating the retry leads to the same job.
    std::string projectID;
    std::string jobID;
};

struct CancelRenderOutputJobRequest {
    std::string projectID;
    std::string jobID;
    // Identifies this command among the job's cancel receipts.
    std::string requestID;
};

}  // namespace mirel::render
