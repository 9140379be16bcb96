/*
 * Value types for what a render job reports: its status, the answer to a submission and the answer
 * to a cancel request, with their JSON conversions. The status is the widest record; the
 * acceptance is built from it by from(), while the cancel result stands on its own. All are plain
 * data with memberwise equality, so two records are equal only when all their fields are. The
 * types don't enforce how fields relate, such as finishedAt with a terminal state.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Render/Jobs/RenderJobTime.h"
#include "Mirel/Render/Output/RenderOutputDefinitionV2.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// The numeric values index the name table behind toString, so a new state needs its name at the
// same position there.
enum class RenderOutputJobStateV2 { queued, running, succeeded, failed, cancelled };
// In the order a job passes through them.
enum class RenderOutputJobPhaseV2 {
    preparing,
    snapshotting,
    encoding,
    validating,
    committing,
    // The three ends repeat state names at other values: succeeded is 5 here and 2 in the state
    // enum, so the two enums must not be cast into each other.
    succeeded,
    failed,
    cancelled,
};

std::string_view toString(RenderOutputJobStateV2 state);
std::string_view toString(RenderOutputJobPhaseV2 phase);
// Exact, case-sensitive match; nullopt for any other text, which the caller has to handle.
std::optional<RenderOutputJobStateV2> renderOutputJobStateFromString(std::string_view text);
std::optional<RenderOutputJobPhaseV2> renderOutputJobPhaseFromString(std::string_view text);
bool isTerminal(RenderOutputJobStateV2 state);

// The output a job will produce, as the coordinator accepted it.
struct NormalizedRenderOutputV2 {
    RenderOutputDefinitionV2 definition;
    friend bool operator==(const NormalizedRenderOutputV2&,
                           const NormalizedRenderOutputV2&) = default;
};

// The committed output of a successful job.
struct RenderOutputArtifactV2 {
    std::string outputURI;
    // toJSON leaves the key out when this is empty, so an unknown size stays distinct from 0
    // bytes.
    std::optional<std::int64_t> byteCount;
    friend bool operator==(const RenderOutputArtifactV2&, const RenderOutputArtifactV2&) = default;
    static RenderOutputArtifactV2 fromJSON(const scene::JSONValue& value,
                                           const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The validation result of a committed output.
struct RenderOutputQualitySummaryV2 {
    bool validationPassed = false;
    RenderJobTime validatedAt;
    std::int64_t itemCount = 0;
    std::int64_t byteCount = 0;
    friend bool operator==(const RenderOutputQualitySummaryV2&,
                           const RenderOutputQualitySummaryV2&) = default;
    static RenderOutputQualitySummaryV2 fromJSON(const scene::JSONValue& value,
                                                 const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// A job's full status as its watchers see it; also stored inside the job record.
struct RenderOutputJobStatusV2 {
    // The version a newly built status starts with; fromJSON replaces it with the stored number.
    static constexpr std::int64_t kRecordSchemaVersion = 4;

    std::int64_t recordSchemaVersion = kRecordSchemaVersion;
    std::string jobID;
    std::string projectID;
    std::int64_t projectRevision = 0;
    std::string requestID;
    std::optional<std::string> retryOfJobID;
    RenderOutputJobStateV2 state = RenderOutputJobStateV2::queued;
    RenderOutputJobPhaseV2 phase = RenderOutputJobPhaseV2::preparing;
    double progress = 0;
    RenderJobTime createdAt;
    std::optional<RenderJobTime> startedAt;
    RenderJobTime updatedAt;
    std::optional<RenderJobTime> finishedAt;
    bool retryEligible = false;
    bool cancellationRequested = false;
    NormalizedRenderOutputV2 normalizedOutput;
    std::vector<scene::ApplicationWarning> warnings;
    std::optional<RenderOutputArtifactV2> artifact;
    std::optional<RenderOutputQualitySummaryV2> quality;
    std::optional<scene::ProjectOperationFailure> failure;

    // Compares times and progress too, so two snapshots of the same job differ once updatedAt
    // moves.
    friend bool operator==(const RenderOutputJobStatusV2&,
                           const RenderOutputJobStatusV2&) = default;
    // Throws JSONDecodingFailure; relations between the fields are the record validator's.
    static RenderOutputJobStatusV2 fromJSON(const scene::JSONValue& value,
                                            const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The answer to a submission.
struct RenderOutputJobAcceptedV2 {
    // from() fills this struct by position, so the fields can't be reordered without changing it.
    std::string jobID;
    std::string projectID;
    std::int64_t projectRevision = 0;
    std::string requestID;
    RenderOutputJobStateV2 state = RenderOutputJobStateV2::queued;
    NormalizedRenderOutputV2 normalizedOutput;
    std::vector<scene::ApplicationWarning> warnings;
    friend bool operator==(const RenderOutputJobAcceptedV2&,
                           const RenderOutputJobAcceptedV2&) = default;
    // Takes copies, so the result doesn't depend on the status living on.
    static RenderOutputJobAcceptedV2 from(const RenderOutputJobStatusV2& status);
    scene::JSONValue toJSON() const;
};

// The answer to a cancel request; kept as a receipt in the job record.
struct CancelRenderOutputJobResult {
    // fromJSON fills these by position. The first three are all strings, so a changed order would
    // compile and mix up the ids.
    std::string projectID;
    std::string jobID;
    std::string requestID;
    std::int64_t projectRevision = 0;
    bool cancellationRequested = false;
    RenderOutputJobStateV2 state = RenderOutputJobStateV2::queued;
    friend bool operator==(const CancelRenderOutputJobResult&,
                           const CancelRenderOutputJobResult&) = default;
    static CancelRenderOutputJobResult fromJSON(const scene::JSONValue& value,
                                                const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::render
