/*
 * Applies background audio changes to a copy of a scene document, keeping the track entry and the
 * asset records consistent with each other. SceneAudioProjection handles the track entry and
 * SceneAudioAssetProjection the records. An import writes the track before pruning, so the records
 * are judged against the new reference. Failures are thrown before a result is returned, and the
 * input stays const throughout.
 */
#include "Mirel/Scene/Audio/SceneAudioOperationReducer.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kInconsistentImportMessage =
    "The background audio import is inconsistent.";
constexpr std::string_view kNoTrackMessage = "The project does not contain background audio.";

// Entries that are not objects, or whose id is missing or not a string, count as not matching
// rather than as errors.
bool assetsHoldID(const SceneDocument& document, std::string_view id) {
    return std::any_of(document.assets.begin(), document.assets.end(), [&](const JSONValue& entry) {
        const JSONObject* object = entry.object();
        const JSONValue* member = object == nullptr ? nullptr : object->find("id");
        return member != nullptr && member->string() != nullptr && *member->string() == id;
    });
}

}  // namespace

SceneDocument SceneAudioOperationReducer::importAudio(const SceneAudioTrack& track,
                                                      const SceneAudioAssetRecord& asset,
                                                      std::string_view operationID,
                                                      const SceneDocument& document) {
    // The returned copies are dropped; both calls are made for the exception they throw on bad
    // input.
    SceneAudioValidator::validated(track);
    SceneAudioAssetValidator::validated(asset);
    // For a document at revision 7 the asset must name 7 as its previous revision and 8 as its
    // own. The test for the largest revision comes first, so short-circuiting keeps the final
    // revision + 1 from overflowing.
    const bool inconsistent = document.revision == std::numeric_limits<std::int64_t>::max() ||
                              assetsHoldID(document, asset.id) || track.assetID != asset.id ||
                              !asset.replayableImport || asset.operationID != operationID ||
                              asset.previousRevision != document.revision ||
                              asset.revision != document.revision + 1;
    if (inconsistent) {
        throw SceneAudioValidator::failure(kInconsistentImportMessage);
    }
    SceneDocument result = SceneAudioProjection::applying(track, document);
    // The new record is one revision ahead of the document until the repository commits, so it is
    // checked against a document at that revision.
    result.revision = asset.revision;
    result = SceneAudioAssetProjection::replacing(asset, result);
    result = SceneAudioAssetProjection::pruningUnreferencedRecords(result);
    SceneAudioAssetProjection::validateReferences(result);
    // Undoes the temporary step ahead, so the caller gets the revision it passed in.
    result.revision = document.revision;
    return result;
}

SceneDocument SceneAudioOperationReducer::updateAudio(double volume, bool muted,
                                                      const SceneDocument& document) {
    const auto current = SceneAudioProjection::storedTrack(document);
    if (!current) {
        throw SceneAudioValidator::failure(kNoTrackMessage);
    }
    // Works on a copy, since the stored track is shared and const and may also be held by the
    // validation scope's readings.
    SceneAudioTrack track = *current->track;
    track.volume = volume;
    track.muted = muted;
    const auto updated = std::make_shared<const SceneAudioTrack>(std::move(track));
    // The new volume is checked inside replacing(), which validates the track before building the
    // entry, so a volume of 1.5 throws here.
    SceneDocument result = SceneAudioProjection::replacing(updated, *current, document);
    // The result's one background entry holds `updated`, which reads back as written.
    SceneAudioAssetProjection::validateReferences(*updated, result);
    return result;
}

SceneDocument SceneAudioOperationReducer::removeAudio(const SceneDocument& document) {
    // Applying no track still reads the stored one first, so a malformed or duplicate entry throws
    // instead of being deleted. The pruning must follow, once the track's reference is gone.
    const SceneDocument withoutTrack = SceneAudioProjection::applying(std::nullopt, document);
    return SceneAudioAssetProjection::pruningUnreferencedRecords(withoutTrack);
}

}  // namespace mirel::scene
