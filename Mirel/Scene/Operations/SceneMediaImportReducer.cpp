/*
 * Turns a finished media copy into a changed document: each import step validates its settings and
 * record, proves that the two belong together and to this operation, writes the settings into the
 * document and then installs the record. The three steps share the provenance checks R1 to R7 and
 * the installing helper, and differ in the slot they fill and the reference check they end with.
 * All work happens on copies, so a throw at any point leaves the caller's document as it was.
 */
#include "Mirel/Scene/Operations/SceneMediaImportReducer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Mirel/Scene/Background/SceneBackgroundAssetPruning.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceOperationReducer.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentImageValidator.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Operations/SceneOperation.h"

namespace mirel::scene {

namespace {

// Marks each failure as leaving the project unchanged, which holds because the steps in this file
// only return new documents and do not write to their input.
SceneDomainFailure importFailure(SceneDomainFailure::Code code, std::string_view message,
                                 std::string_view suggestedAction, bool retryable) {
    return SceneDomainFailure(code, std::string(message), retryable, /*projectUnchanged=*/true,
                              std::nullopt, std::string(suggestedAction));
}

// R1: the document can still take the revision step the import creates.
bool canAdvance(const SceneDocument& document) {
    // The highest 64-bit revision has no successor, so it is refused here before
    // belongsToOperation computes revision + 1, which would overflow.
    return document.revision < std::numeric_limits<std::int64_t>::max();
}

// R2: an import never overwrites a stored record; any `assets` object with that "id" counts.
bool isNewIdentifier(const SceneBackgroundAssetRecord& asset, const SceneDocument& document) {
    // Works on the raw JSON entries instead of parsed records, so an entry that could not be read
    // as a record still blocks its identifier. Entries that are no object, or whose "id" is
    // missing or no string, cannot clash and are skipped.
    return std::none_of(document.assets.begin(), document.assets.end(),
                        [&](const JSONValue& entry) {
                            const JSONObject* object = entry.object();
                            const JSONValue* id = object == nullptr ? nullptr : object->find("id");
                            const std::string* text = id == nullptr ? nullptr : id->string();
                            return text != nullptr && *text == asset.id;
                        });
}

// R3: the settings show exactly this record.
bool referencesRecord(const SceneBackgroundMediaReference& reference,
                      const SceneBackgroundAssetRecord& asset) {
    return reference.assetID == asset.id && reference.kind == asset.kind &&
           reference.origin == asset.origin;
}

// R5 to R7: the record was made by this operation for the next revision of this document.
bool belongsToOperation(const SceneBackgroundAssetRecord& asset, const SceneOperation& operation,
                        const SceneDocument& document) {
    // With the document at revision 7, the record must say previousRevision 7 and revision 8. A
    // record prepared at revision 6 fails here even if everything else matches, so an import has
    // to be built against the document it is applied to.
    return asset.replayableImport && asset.operationID == operation.id &&
           asset.previousRevision == document.revision && asset.revision == document.revision + 1;
}

// R1 to R7 in order for the background and environment steps.
bool fitsOperation(const SceneBackgroundMediaSettings& settings,
                   const SceneBackgroundAssetRecord& asset,
                   SceneProjectMediaDestination destination, const SceneOperation& operation,
                   const SceneDocument& document) {
    // The order matters: canAdvance has to come first, because the revision sum in
    // belongsToOperation relies on it. The destination comparison is R4 and stops, for example, a
    // record made for the environment from being installed as a background.
    return canAdvance(document) && isNewIdentifier(asset, document) &&
           referencesRecord(settings.reference, asset) && asset.destination == destination &&
           belongsToOperation(asset, operation, document);
}

// Stores the record with the document temporarily at the record's revision (so the stored-record
// checks accept the new replayable record), drops what nothing references, runs the step's
// reference check and puts the input revision back.
template <typename ReferenceCheck>
SceneDocument installingRecord(const SceneBackgroundAssetRecord& asset,
                               const SceneDocument& document, ReferenceCheck&& checkReferences) {
    // For a document at 7 and a record at 8, the copy is checked at 8 and returned at 7. Callers
    // pass a document that already holds the new settings, since the record is stored and pruned
    // against those references.
    SceneDocument staged = document;
    staged.revision = asset.revision;
    SceneDocument installed = SceneBackgroundAssetProjection::replacing(asset, staged);
    // Runs after the new settings are in place, so a record that only the replaced settings used
    // can go, while the new record is already referenced and stays. The reference check follows
    // the pruning and therefore sees the final set of records.
    installed = SceneBackgroundAssetPruning::pruningUnreferencedRecords(installed);
    checkReferences(installed);
    // The scene reducer stamps the next revision itself; leaving the record's revision here would
    // make it count the step twice.
    installed.revision = document.revision;
    return installed;
}

}  // namespace

SceneDomainFailure SceneMediaImportReducer::inconsistentBackgroundImportFailure() {
    return importFailure(SceneDomainFailure::Code::invalidBackground,
                         "The background media import is inconsistent.",
                         "Choose the background media again.", false);
}

SceneDomainFailure SceneMediaImportReducer::inconsistentEnvironmentImportFailure() {
    return importFailure(SceneDomainFailure::Code::invalidEnvironment,
                         "The environment image import is inconsistent.",
                         "Choose the environment image again.", false);
}

SceneDomainFailure SceneMediaImportReducer::inconsistentScreenImportFailure() {
    return importFailure(SceneDomainFailure::Code::invalidDevice,
                         "The device screen media import is inconsistent.",
                         "Choose the screen media again.", false);
}

// The only one of the four failures marked retryable: it reports that the screen's state differs
// from what the import was prepared for, which a reload can settle, whereas the others report a
// record and settings that do not fit.
SceneDomainFailure SceneMediaImportReducer::screenOrientationChangedFailure() {
    return importFailure(SceneDomainFailure::Code::invalidDevice,
                         "The device screen orientation changed before its media import.",
                         "Reload the device and choose the media again.", true);
}

SceneDocument SceneMediaImportReducer::importBackgroundMedia(
    const SceneBackgroundMediaSettings& settings, const SceneBackgroundAssetRecord& asset,
    const SceneOperation& operation, const SceneDocument& document) {
    // The validated copy, not the raw argument, is what the checks below compare and what ends up
    // in the slot.
    const SceneBackgroundMediaSettings media = SceneBackgroundMediaValidator::validated(settings);
    SceneBackgroundAssetValidator::validated(asset);
    if (!fitsOperation(media, asset, SceneProjectMediaDestination::background, operation,
                       document)) {
        throw inconsistentBackgroundImportFailure();
    }

    // Starts from the stored settings so that the slots not chosen below keep their media.
    // Switching from an image to a video, for example, leaves the `image` slot filled, and its
    // reference still counts.
    SceneBackgroundSettings background = SceneBackgroundProjection::settings(document);
    const SceneBackgroundMediaReference& reference = media.reference;
    // The kind is tested before the origin, so a video goes to the `video` slot whatever its
    // origin; the origin only separates the two image slots.
    if (reference.kind == SceneBackgroundMediaKind::video) {
        background.video = media;
        background.mode = SceneBackgroundMode::video;
    } else if (reference.origin == SceneBackgroundMediaOrigin::desktopSnapshot) {
        background.desktopImage = media;
        background.mode = SceneBackgroundMode::desktopImage;
    } else {
        background.image = media;
        background.mode = SceneBackgroundMode::image;
    }
    // The settings are validated again as a whole, because a valid media value does not by itself
    // prove that the combination of mode and slots is valid.
    background = SceneBackgroundValidator::validated(background);
    const SceneDocument withBackground = SceneBackgroundProjection::applying(background, document);

    return installingRecord(asset, withBackground, [&](const SceneDocument& installed) {
        SceneBackgroundAssetProjection::validateReferences(background, installed);
    });
}

SceneDocument SceneMediaImportReducer::importEnvironmentImage(
    const SceneBackgroundMediaSettings& settings, const SceneBackgroundAssetRecord& asset,
    const SceneOperation& operation, const SceneDocument& document) {
    const SceneBackgroundMediaSettings image = SceneEnvironmentImageValidator::validated(settings);
    SceneBackgroundAssetValidator::validated(asset);
    // fitsOperation only compares the two kinds with each other, so a video on both sides would
    // satisfy it; the environment needs the explicit test for an image.
    if (image.reference.kind != SceneBackgroundMediaKind::image ||
        asset.kind != SceneBackgroundMediaKind::image ||
        !fitsOperation(image, asset, SceneProjectMediaDestination::environment, operation,
                       document)) {
        throw inconsistentEnvironmentImportFailure();
    }

    SceneEnvironmentSettings environment = SceneEnvironmentProjection::settings(document);
    environment.image = image;
    environment.mode = SceneEnvironmentMode::image;
    environment = SceneEnvironmentValidator::validated(environment);
    const SceneDocument withEnvironment =
        SceneEnvironmentProjection::applying(environment, document);

    return installingRecord(asset, withEnvironment, [&](const SceneDocument& installed) {
        SceneBackgroundAssetProjection::validateReferences(environment, installed);
    });
}

SceneDocument SceneMediaImportReducer::importDeviceScreenMedia(
    const SceneDeviceScreenTarget& target, const SceneBackgroundAssetRecord& asset,
    const SceneOperation& operation, const SceneDocument& document) {
    // Identifiers and presentation are checked before provenance, so a malformed target is
    // reported by its own validator and not as an inconsistent import.
    SceneDeviceScreenValidator::validateIdentifier(target.instanceID);
    SceneDeviceScreenValidator::validateIdentifier(target.expectedDeviceID);
    SceneDeviceScreenValidator::validateIdentifier(target.screenSlotID);
    SceneDeviceScreenValidator::validated(target.presentation);
    SceneBackgroundAssetValidator::validated(asset);

    const auto& media = target.presentation.media;
    // Holds the same rules as fitsOperation, with two additions: the presentation must carry media
    // at all, which also guards the dereference below it, and the record must name this very
    // target. A record made for another slot of the same device is therefore refused, even with
    // the same media.
    const bool provenanceHolds = media.has_value() && canAdvance(document) &&
                                 isNewIdentifier(asset, document) &&
                                 referencesRecord(media->reference, asset) &&
                                 asset.destination == SceneProjectMediaDestination::screen &&
                                 asset.screenTarget.has_value() && *asset.screenTarget == target &&
                                 belongsToOperation(asset, operation, document);
    if (!provenanceHolds) {
        throw inconsistentScreenImportFailure();
    }

    // Must run before the presentation update, which stores the target's presentation; afterwards
    // the comparison would be between the target and itself.
    validateScreenImportOrientation(target, document);
    const SceneDocument presented = SceneDeviceOperationReducer::updateScreenPresentation(
        target.instanceID, target.expectedDeviceID, target.screenSlotID, target.presentation,
        document);
    return installingScreenRecord(asset, presented);
}

// Makes no provenance checks of its own, so a caller must already have established that the record
// belongs to the document's next revision and that its presentation is in place.
SceneDocument SceneMediaImportReducer::installingScreenRecord(
    const SceneBackgroundAssetRecord& asset, const SceneDocument& document) {
    return installingRecord(asset, document, [](const SceneDocument& installed) {
        SceneBackgroundAssetProjection::validateDeviceScreenReferences(installed);
    });
}

void SceneMediaImportReducer::validateScreenImportOrientation(const SceneDeviceScreenTarget& target,
                                                              const SceneDocument& document) {
    const std::vector<SceneDeviceInstance> instances = SceneDeviceProjection::devices(document);
    // Both identifiers must match, so an instance whose device has since been replaced by another
    // model counts as missing here.
    const auto instance =
        std::find_if(instances.begin(), instances.end(), [&](const SceneDeviceInstance& candidate) {
            return candidate.id == target.instanceID &&
                   candidate.deviceID == target.expectedDeviceID;
        });
    if (instance == instances.end()) {
        return;
    }
    const auto stored = instance->screenPresentations.find(target.screenSlotID);
    const SceneDeviceScreenPresentation current = stored == instance->screenPresentations.end()
                                                      ? SceneDeviceScreenPresentation::portrait()
                                                      : stored->second;
    const SceneDeviceScreenPresentation& wanted = target.presentation;
    // An automatic target without an automaticOrientation has not had its orientation settled yet,
    // so the orientation it carries can only be the one it was prepared with.
    const bool unsettledAutomatic =
        wanted.orientationPolicy == SceneDeviceScreenOrientationPolicy::automatic &&
        !wanted.automaticOrientation.has_value();
    // A change of policy always refuses. With equal policies, orientation matters only for an
    // unsettled automatic target: stored landscape against a wanted portrait is refused, while the
    // same pair passes once automaticOrientation is set.
    if (current.orientationPolicy != wanted.orientationPolicy ||
        (unsettledAutomatic && wanted.orientation != current.orientation)) {
        throw screenOrientationChangedFailure();
    }
}

}  // namespace mirel::scene
