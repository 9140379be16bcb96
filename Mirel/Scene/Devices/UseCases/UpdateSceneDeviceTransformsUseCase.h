#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// A request to give several instances complete new transforms in one commit.
struct UpdateSceneDeviceTransformsRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::vector<SceneDeviceTransformUpdate> updates;

    friend bool operator==(const UpdateSceneDeviceTransformsRequest&,
                           const UpdateSceneDeviceTransformsRequest&) = default;
};

// Moves, turns or scales several instances with one `setDeviceTransforms` operation; the device
// reducer checks every target and transform inside the transaction.
class UpdateSceneDeviceTransformsUseCase {
public:
    explicit UpdateSceneDeviceTransformsUseCase(SceneMutationIntentTransacting& transactor);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const UpdateSceneDeviceTransformsRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
