#pragma once

namespace mirel::scene {
struct SceneDocument;
}

namespace mirel::workspace {

// The check that every editor can read a document before any editor adopts it (after undo, redo
// or a change adopted from disk): the background, the audio track and its asset reference, the
// environment, the directional labels, the device appearance and the devices are read in this
// order, and the first failure is thrown as the projection reports it (a SceneDomainFailure).
namespace WorkspaceHistoryCanonicalProjection {

void validate(const scene::SceneDocument& document);

}  // namespace WorkspaceHistoryCanonicalProjection

}  // namespace mirel::workspace
