#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"

namespace mirel::scene {

struct SceneDocument;

// The one reader and writer of the audio asset records in a document's `assets` (entries with
// "role" "audio_media"). Other entries keep their place and content. Pure functions on copies;
// failures are SceneDomainFailures.
class SceneAudioAssetProjection {
public:
    // One `assets` entry as an audio asset record; nothing when it is not one. Not validated.
    static std::optional<SceneAudioAssetRecord> record(const JSONValue& storageValue);
    // The first entry that reads as an audio asset record with that id. Not validated.
    static std::optional<SceneAudioAssetRecord> record(std::string_view assetID,
                                                       const SceneDocument& document);
    // Every audio asset record in document order, validated and cross-checked: ids unique across
    // all `assets` entries, paths unique, and no replayable record newer than the document.
    static std::vector<SceneAudioAssetRecord> validatedRecords(const SceneDocument& document);
    // The document with every audio record of the same id removed and the validated record
    // appended as a fresh entry.
    static SceneDocument replacing(const SceneAudioAssetRecord& record,
                                   const SceneDocument& document);
    // Throws unless the background audio track, when there is one, names a listed record.
    static void validateReferences(const SceneDocument& document);
    // validateReferences() for a document whose background audio track is known to be `track`:
    // the records are checked the same way, then that the track's asset is listed.
    static void validateReferences(const SceneAudioTrack& track, const SceneDocument& document);
    // The document without the audio records the track does not name (all of them without a
    // track). Other entries stay in order.
    static SceneDocument pruningUnreferencedRecords(const SceneDocument& document);
};

}  // namespace mirel::scene
