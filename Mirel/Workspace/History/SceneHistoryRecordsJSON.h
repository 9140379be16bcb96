#pragma once

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::repository {
struct RestoreSceneHistoryRequest;
struct SceneHistoryRestoreCommit;
struct SceneHistoryAssetRetentionLease;
}  // namespace mirel::repository

namespace mirel::workspace {

// The JSON forms of the history records the journal, the coordinator and the repository
// exchange: one object per record whose keys are exactly the field names, every key required.
// Actions and authors are their raw texts, dates ISO 8601 text, documents the project document
// form. Reading throws JSONDecodingFailure (an action outside the vocabulary is data corrupted).

scene::JSONValue toJSON(const repository::SceneHistoryEntry& entry);
repository::SceneHistoryEntry sceneHistoryEntryFromJSON(const scene::JSONValue& value,
                                                        const scene::JSONCodingPath& path = {});

scene::JSONValue toJSON(const repository::SceneHistoryState& state);
repository::SceneHistoryState sceneHistoryStateFromJSON(const scene::JSONValue& value,
                                                        const scene::JSONCodingPath& path = {});

scene::JSONValue toJSON(const repository::RecordSceneHistoryRequest& request);
repository::RecordSceneHistoryRequest recordSceneHistoryRequestFromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path = {});

scene::JSONValue toJSON(const repository::RestoreSceneHistoryRequest& request);
repository::RestoreSceneHistoryRequest restoreSceneHistoryRequestFromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path = {});

scene::JSONValue toJSON(const repository::SceneHistoryRestoreCommit& commit);
repository::SceneHistoryRestoreCommit sceneHistoryRestoreCommitFromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path = {});

scene::JSONValue toJSON(const repository::SceneHistoryAssetRetentionLease& lease);
repository::SceneHistoryAssetRetentionLease sceneHistoryAssetRetentionLeaseFromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path = {});

}  // namespace mirel::workspace
