#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Repository/Coordinator/WorkspaceHistoryAssetRetentionControlling.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::repository {
class SceneHistoryAssetRetaining;
class SceneHistoryJournaling;
}  // namespace mirel::repository

namespace mirel::workspace {

// Holds the one retention lease through which an open workspace keeps the media its undo history
// refers to: acquired once, on the first `ensure`, with the journal's documents; renewed by
// `update` whenever the history changes; released by `close` when the workspace closes, after
// which every request fails with `closedFailure`.
//
// States: idle -> acquiring -> retained (or back to idle when the acquisition failed);
// acquiring or retained -> closing -> closed; idle -> closed. Callers that arrive while a lease is
// being acquired wait for that same acquisition and share its lease; a close during an
// acquisition waits for it and releases what it acquired.
//
// `ensure` and `update` block (they take the project's lock through the repository): call them
// off the main thread, as the mutation coordinator and the history model do. `close` is called on
// the main thread and never blocks it. The retainer and the journal must outlive the controller;
// a release still running when the controller is destroyed finishes on its own.
class WorkspaceHistoryAssetRetentionController final
    : public repository::WorkspaceHistoryAssetRetentionControlling {
public:
    WorkspaceHistoryAssetRetentionController(repository::SceneHistoryAssetRetaining& retainer,
                                             repository::SceneHistoryJournaling& journal,
                                             std::string projectID);
    ~WorkspaceHistoryAssetRetentionController() override;

    // Returns once the lease is held; throws the acquisition's ProjectOperationFailure (the next
    // call tries again) or `closedFailure`.
    void ensure() override;
    // Declares the documents whose media the repository keeps under the lease, ensuring it first.
    void update(const std::vector<scene::SceneDocument>& documents) override;
    // Releases the lease (a failure to release is ignored) and closes the controller for good;
    // `done` runs on the main thread once nothing is retained any more. A second close waits for
    // the first.
    void close(std::function<void()> done);

    // "cancelled" "The workspace is closing.": every request once closing has begun.
    static const scene::ProjectOperationFailure& closedFailure();

private:
    struct Shared;

    std::shared_ptr<Shared> shared_;
    repository::SceneHistoryJournaling& journal_;
};

}  // namespace mirel::workspace
