#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Render/Jobs/RenderOutputJobStatusV2.h"
#include "Mirel/Render/Output/SubmitRenderOutputRequest.h"

namespace mirel::render {

// What the coordinator may conclude after an interrupted commit: under `exclusiveManagedCreation`
// (managed outputs only) a valid item at the destination is the job's committed output.
enum class RenderOutputRecoveryPolicy { none, exclusiveManagedCreation };

std::string_view toString(RenderOutputRecoveryPolicy policy);
std::optional<RenderOutputRecoveryPolicy> renderOutputRecoveryPolicyFromString(
    std::string_view text);

// Where a job's output goes.
struct ResolvedRenderOutputDestination {
    std::string url;  // file URL of the output file, or of the folder of an image sequence
    bool allowsOverwrite = false;
    RenderOutputRecoveryPolicy recoveryPolicy = RenderOutputRecoveryPolicy::none;
    friend bool operator==(const ResolvedRenderOutputDestination&,
                           const ResolvedRenderOutputDestination&) = default;
    static ResolvedRenderOutputDestination fromJSON(const scene::JSONValue& value,
                                                    const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// An answered cancel command.
struct RenderOutputCancelCommandReceipt {
    std::string requestID;
    CancelRenderOutputJobResult result;
    friend bool operator==(const RenderOutputCancelCommandReceipt&,
                           const RenderOutputCancelCommandReceipt&) = default;
};

// The persisted render job: one JSON file per job in the job store.
struct RenderOutputJobRecord {
    static constexpr std::int64_t kRecordSchemaVersion = 4;
    static constexpr std::size_t kMaximumCancelReceipts = 64;

    std::int64_t recordSchemaVersion = kRecordSchemaVersion;
    std::string fingerprint;
    SubmitRenderOutputRequest request;
    ResolvedRenderOutputDestination resolvedDestination;
    RenderOutputJobStatusV2 status;
    std::optional<std::string> workerSessionID;
    std::optional<RenderJobTime> workerLeaseExpiresAt;
    std::int64_t generation = 0;
    std::vector<RenderOutputCancelCommandReceipt> cancelReceipts;

    const std::string& jobID() const { return status.jobID; }

    friend bool operator==(const RenderOutputJobRecord&, const RenderOutputJobRecord&) = default;
    // Throws JSONDecodingFailure.
    static RenderOutputJobRecord fromJSON(const scene::JSONValue& value,
                                          const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The answer of the store's register operation.
struct RenderOutputJobRegistration {
    RenderOutputJobRecord record;
    bool startsNewJob = false;
};

}  // namespace mirel::render
