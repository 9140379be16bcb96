#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Change the scene-wide device appearance; the settings are the complete new appearance.
struct UpdateSceneDeviceAppearanceRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    SceneDeviceAppearanceSettings settings;

    friend bool operator==(const UpdateSceneDeviceAppearanceRequest&,
                           const UpdateSceneDeviceAppearanceRequest&) = default;
    // Every key required. Throws JSONDecodingFailure.
    static UpdateSceneDeviceAppearanceRequest fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The outcome of an appearance update, stored in its receipt.
struct UpdateSceneDeviceAppearanceResult {
    static constexpr const char* kChangedEntityID = "scene_device_appearance";

    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    // ["scene_device_appearance"] when changed, else empty.
    std::vector<std::string> changedEntityIDs;
    std::chrono::system_clock::time_point updatedAt;
    // As read back from the committed document (unknown stored members included).
    SceneDeviceAppearanceSettings settings;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateSceneDeviceAppearanceResult&,
                           const UpdateSceneDeviceAppearanceResult&) = default;
    // Every key required but "warnings" (missing: empty). Throws JSONDecodingFailure.
    static UpdateSceneDeviceAppearanceResult fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The one way the scene's device appearance is committed: checks the request, then commits one
// `setDeviceAppearance` ("mirel.scene.device_appearance.update") and answers with the appearance
// the committed document holds. Whether anything changed is the transaction's verdict.
class UpdateSceneDeviceAppearanceUseCase {
public:
    explicit UpdateSceneDeviceAppearanceUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure ("invalid_device_appearance" for invalid settings,
    // the transactor's failures, the cancelled failure).
    UpdateSceneDeviceAppearanceResult execute(const UpdateSceneDeviceAppearanceRequest& request,
                                              std::stop_token stop = {}) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
