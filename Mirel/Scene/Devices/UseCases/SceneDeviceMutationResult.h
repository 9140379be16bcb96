#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceSummary.h"

namespace mirel::scene {

// What every device use case answers: the revision step of its transaction, the instances it
// touched and a summary of every device now in the scene. Both lists hold at most 128 entries
// and say how many were left out.
struct SceneDeviceMutationResult {
    static constexpr std::size_t kMaximumListedEntries = 128;

    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::vector<std::string> changedDeviceIDs;
    std::int64_t changedDeviceCount = 0;
    std::int64_t omittedChangedDeviceIDCount = 0;
    std::vector<SceneDeviceSummary> devices;
    std::int64_t totalDeviceCount = 0;
    std::int64_t omittedDeviceSummaryCount = 0;
    std::chrono::system_clock::time_point updatedAt;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const SceneDeviceMutationResult&,
                           const SceneDeviceMutationResult&) = default;

    // Keys named after the fields, in declaration order, all required except "warnings" (an empty
    // list when missing); "updatedAt" is ISO 8601 UTC text. Throws JSONDecodingFailure.
    static SceneDeviceMutationResult fromJSON(const JSONValue& value,
                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
