#pragma once

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/SceneOperationResult.h"

namespace mirel::scene {

struct SceneOperation;
struct SceneBackgroundMediaSettings;
struct SceneBackgroundAssetRecord;
struct SceneDeviceScreenTarget;
class SceneDomainFailure;

// The one place where a scene operation changes a scene document. `applying` checks the expected
// revision, builds a candidate through the area operation of the payload, returns the input as it
// was when the candidate changes nothing, and otherwise stamps the next revision, the current
// schema version and an update time that never moves backwards; every result passes the
// committed-document cross-check first. Pure and stateless: no file, clock or shared state is read,
// inputs are never changed, and a failure (SceneDomainFailure) leaves no result.
class SceneReducer {
public:
    static SceneOperationResult applying(const SceneOperation& operation,
                                         const SceneDocument& document);

    // The document with the new canvas: the payload's extension fields are laid over the current
    // ones, the canvas is validated, and a new duration or frame rate requires animation this
    // program can edit.
    static SceneDocument updateCanvas(const SceneDocument::Canvas& canvas,
                                      const SceneDocument& document);
    // Background, screen, audio and environment references name stored asset records, the label
    // record reads, and the animation clips are consistent.
    static void validateCommittedDocument(const SceneDocument& document);

    // The media import steps (see SceneMediaImportReducer).
    static SceneDocument importBackgroundMedia(const SceneBackgroundMediaSettings& settings,
                                               const SceneBackgroundAssetRecord& asset,
                                               const SceneOperation& operation,
                                               const SceneDocument& document);
    static SceneDocument importEnvironmentImage(const SceneBackgroundMediaSettings& settings,
                                                const SceneBackgroundAssetRecord& asset,
                                                const SceneOperation& operation,
                                                const SceneDocument& document);
    static SceneDocument importDeviceScreenMedia(const SceneDeviceScreenTarget& target,
                                                 const SceneBackgroundAssetRecord& asset,
                                                 const SceneOperation& operation,
                                                 const SceneDocument& document);

    // "revision_conflict" carrying the document's revision.
    static SceneDomainFailure revisionConflictFailure(std::int64_t currentRevision);
    // "project_unreadable": the revision is already the largest signed 64-bit integer.
    static SceneDomainFailure revisionExhaustedFailure();
};

}  // namespace mirel::scene
