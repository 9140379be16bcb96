#pragma once

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"

namespace mirel::scene {
struct SceneOperationPayload;
}

namespace mirel::repository {

// Labels one committed operation with its history action, consulting the document as it was
// before the transaction where the operation alone does not decide.
class SceneHistoryActionMapping {
public:
    virtual ~SceneHistoryActionMapping() = default;

    virtual SceneHistoryAction action(const scene::SceneOperationPayload& payload,
                                      const scene::SceneDocument& previousDocument) const = 0;
};

}  // namespace mirel::repository
