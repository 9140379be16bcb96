#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

class JSONRecordReader;
struct SceneMutationTransactionResult;

// The committed change of the active camera: the transaction's revision step and the camera as
// read back from the committed document.
struct UpdateAuthoredCameraResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    SceneCameraSettings settings;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateAuthoredCameraResult&,
                           const UpdateAuthoredCameraResult&) = default;
    // Hash of the JSON text.
    std::size_t hash() const;
    // Keys are the field names; "warnings" may be absent (no warnings), every other key is
    // required. Throws JSONDecodingFailure.
    static UpdateAuthoredCameraResult fromJSON(const JSONValue& value,
                                               const JSONCodingPath& path = {});
    JSONValue toJSON() const;

    // The six transaction fields and the settings, shared with the focus blur result.
    void readCameraFields(const JSONRecordReader& reader);
    JSONObject cameraFieldsJSON() const;
    void takeTransactionFields(const SceneMutationTransactionResult& transaction);
};

}  // namespace mirel::scene
