#pragma once

#include "Mirel/Repository/Coordinator/SceneHistoryActionMapping.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"

namespace mirel::workspace {

// Labels one committed scene operation with its history action. Every payload kind has one fixed
// action, except two that look at the document as it was before the transaction:
// - a clip replacement is named after what it changed (name, duration, easing, jump cut, timing),
//   and `timeline` when it moved the clip or changed more than one of these;
// - a label update that changes only the levitation is `labelLevitation`, any other `labels`.
// Never fails: a rule that cannot read the previous document falls back to the broad action.
class WorkspaceSceneHistoryActionMapping final : public repository::SceneHistoryActionMapping {
public:
    repository::SceneHistoryAction action(
        const scene::SceneOperationPayload& payload,
        const scene::SceneDocument& previousDocument) const override;

    // The fixed action of the payload's kind: `timeline` for a clip replacement, `labels` for a
    // label update.
    static SceneHistoryActionKind actionKind(const scene::SceneOperationPayload& payload);
    // The action with the clip replacement and levitation rules applied.
    static SceneHistoryActionKind actionKind(const scene::SceneOperationPayload& payload,
                                             const scene::SceneDocument& previousDocument);
};

}  // namespace mirel::workspace
