/*
 * Turns one scene operation and the current document into the next document, or throws a
 * SceneDomainFailure and leaves the input as it was. The revision is checked first, then the
 * payload's case picks a CandidateBuilder overload that produces a candidate, mostly by calling
 * the reducer, validator and projection of its area. A candidate equal to the input is reported as
 * unchanged; otherwise it gets the current schema version, the next revision and an update time.
 * Both ways end in validateCommittedDocument, which checks references, labels and animations
 * across the whole document. A memo scope spans the call, so a check that already passed on the
 * very same sections can be skipped.
 */
#include "Mirel/Scene/Operations/SceneReducer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioOperationReducer.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Camera/SceneAnimationOperationReducer.h"
#include "Mirel/Scene/Camera/SceneCameraFocusBlurReset.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationOperationReducer.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceMemberEdit.h"
#include "Mirel/Scene/Devices/SceneDeviceOperationReducer.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelEndpointReducer.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Operations/SceneMediaImportReducer.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationReducer.h"
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

namespace mirel::scene {

namespace {

using DomainCode = SceneDomainFailure::Code;
using Payload = SceneOperationPayload;

// The suggested action for a device clip whose minimum canvas duration or end time cannot be used.
constexpr std::string_view kPositiveDuration = "Choose a positive finite timeline duration.";
// Shared by the cases that look an instance up here: duplication, articulation and color.
constexpr std::string_view kInstanceMissing = "The target device instance does not exist.";
constexpr std::string_view kChooseExistingDevice =
    "Reload the project and choose an existing device.";

// 2^128 - 2^103: the first double that rounds to infinity in single precision.
constexpr double kSinglePrecisionOverflow = 0x1.ffffffp127;

// Ends the reduction by throwing. It reports the project as unchanged, which holds because the
// builders edit copies. No current revision is attached, since that belongs to revision conflicts
// alone.
[[noreturn]] void failReduction(DomainCode code, std::string_view message,
                                std::string_view suggestedAction, bool retryable) {
    throw SceneDomainFailure(code, std::string(message), retryable, /*projectUnchanged=*/true,
                             std::nullopt, std::string(suggestedAction));
}

// The position of the first instance with exactly this identifier, or the count when none has it.
std::size_t findInstanceIndex(const std::vector<SceneDeviceInstance>& instances,
                              const std::string& instanceID) {
    // With ids A, B and C, looking for B gives 1 and looking for D gives 3, so callers must
    // compare the result with size() before they index.
    return static_cast<std::size_t>(std::find_if(instances.begin(), instances.end(),
                                                 [&](const SceneDeviceInstance& instance) {
                                                     return instance.id == instanceID;
                                                 }) -
                                    instances.begin());
}

// Writes the document's devices with the one at `edited` changed.
SceneDocument writingDevices(std::vector<SceneDeviceInstance> instances, std::size_t edited,
                             const SceneDocument& document) {
    // The validator gets the whole list plus the changed position, so `edited` must be an index
    // into the list as it is passed here, after any insertion.
    const std::size_t editedIndices[] = {edited};
    return SceneDeviceProjection::applyingValidated(
        SceneDeviceValidator::validatedEditing(std::move(instances), editedIndices), document);
}

// Entries of `cameras` that are objects whose "id" is the given string.
std::size_t cameraEntryCount(const SceneDocument& document, const std::string& cameraID) {
    return static_cast<std::size_t>(std::count_if(
        document.cameras.begin(), document.cameras.end(), [&](const JSONValue& entry) {
            // Any of these lookups may come back null. An entry that is no object, has no "id" or
            // has an "id" that is not a string is left out of the count instead of failing.
            const JSONObject* object = entry.object();
            const JSONValue* id = object == nullptr ? nullptr : object->find("id");
            const std::string* text = id == nullptr ? nullptr : id->string();
            return text != nullptr && *text == cameraID;
        }));
}

// The failure texts of the three device clip kinds, shared by creation and removal.
struct DeviceClipTexts {
    std::string_view invalidDuration;
    std::string_view clipMissing;
    // Reported when the clip exists but belongs to another instance, articulation or screen than
    // the caller named.
    std::string_view wrongTarget;
    std::string_view wrongTargetAction;
};

// Transform clips are removed through their validator's clip lookup, so only creation uses a text.
constexpr DeviceClipTexts kTransformClipTexts{"The device animation duration is invalid.", "", "",
                                              ""};
constexpr DeviceClipTexts kArticulationClipTexts{
    "The articulation animation duration is invalid.",
    "The articulation animation clip no longer exists.",
    "The clip does not target that articulation.",
    "Choose supported articulation animation values."};
constexpr DeviceClipTexts kScreenScrollClipTexts{
    "The screen-scroll animation duration is invalid.",
    "The screen-scroll animation clip no longer exists.",
    "The clip does not target that device screen.",
    "Choose supported screen-scroll animation values."};

// Grows the canvas to hold a new device clip, then validates and stores the clip against the
// grown document.
template <typename Clip, typename Validate, typename Upsert>
SceneDocument creatingDeviceClip(const Clip& clip, double minimumCanvasDuration,
                                 const DeviceClipTexts& texts, const SceneDocument& document,
                                 Validate&& validatedForCreation, Upsert&& upserting) {
    // Rejecting NaN and infinity here keeps them out of std::max below, where a NaN would make the
    // result depend on the order of the arguments. A minimum of zero or less is refused too.
    if (!std::isfinite(minimumCanvasDuration) || !(minimumCanvasDuration > 0) ||
        !std::isfinite(clip.endTimeSeconds)) {
        failReduction(DomainCode::invalidAnimationClip, texts.invalidDuration, kPositiveDuration,
                      true);
    }
    SceneDocument grown = document;
    // The canvas can grow but not shrink here: with a canvas of 5 seconds, a minimum of 8 and a
    // clip that ends at 9.5, the duration becomes 9.5; with a canvas of 12 it stays 12.
    grown.canvas.duration =
        std::max({grown.canvas.duration, minimumCanvasDuration, clip.endTimeSeconds});
    // The canvas must be grown and validated before the clip is, because the clip is judged
    // against this document. Judged against the original, a clip ending at 9.5 would be compared
    // with a canvas of 5.
    grown.canvas = SceneCanvasValidator::validated(grown.canvas);
    const Clip validated = validatedForCreation(clip, grown);
    return upserting(validated, grown);
}

// Removes an articulation or screen-scroll clip after checking that it still exists on the
// instance and on the articulation or screen the caller saw.
template <typename Lookup, typename TargetMatches, typename Remove>
SceneDocument removingDeviceClip(const std::string& clipID, const DeviceClipTexts& texts,
                                 const SceneDocument& document, Lookup&& lookup,
                                 TargetMatches&& targetMatches, Remove&& removing) {
    // Existence is tested before the target, so a clip that is gone reports "not found" and is not
    // retryable, while a clip on another target reports an invalid clip and is retryable.
    const auto clip = lookup(clipID, document);
    if (!clip) {
        failReduction(DomainCode::animationClipNotFound, texts.clipMissing, kReloadTimelineAction,
                      false);
    }
    if (!targetMatches(*clip)) {
        failReduction(DomainCode::invalidAnimationClip, texts.wrongTarget, texts.wrongTargetAction,
                      true);
    }
    // Removal goes by the clip id alone, so the target test above is what ties the removal to the
    // place the caller named.
    return removing(clipID, document);
}

// The sections a committed-document step reads: list sections, and the environment when the step
// reads it.
struct CommittedSections {
    // Borrowed pointers in a borrowed list: a value of this type is meant to live only for the
    // runOnce call it is written in, and must not be stored.
    std::initializer_list<const SceneSharedList<JSONValue>*> lists;
    // Null means that the step does not read the environment, which differs from a pointer to a
    // scalar environment.
    const JSONValue* environment = nullptr;
};

// The container of an object or array, or null for a scalar, which has no identity to compare.
const void* containerOf(const JSONValue& value) {
    // The address stands for the content. Equal content in another container counts as different,
    // which costs a repeated check but does not skip a needed one.
    const void* container = value.object();
    return container != nullptr ? container : value.array();
}

// The sections of the last few passes of each committed-document step, held (so their storage
// and containers stay as they are and keep their addresses) and compared by identity: lists that
// share storage hold the same entries.
struct CommittedPasses {
    // The upper limit for the lists a step may name. The copies into Pass::lists are indexed
    // without a bounds check, so a step that reads a third list needs this raised first.
    static constexpr std::size_t kListsPerStep = 2;
    // How many different section sets a step remembers before the oldest is overwritten.
    static constexpr std::size_t kPassesPerStep = 4;
    // backgroundReferences to directionalLabels
    static constexpr std::size_t kSteps =
        static_cast<std::size_t>(SceneValidationMemo::Step::directionalLabels) + 1;

    // One set of sections on which a step succeeded. Unused list slots keep their default, and the
    // revision is compared only for steps that read it.
    struct Pass {
        std::array<SceneSharedList<JSONValue>, kListsPerStep> lists;
        JSONValue environment;
        std::int64_t revision = 0;
    };
    // A small ring: `count` is the number of filled passes, up to four, and `next` is the slot to
    // write. After four passes count is 4 and next is 0, so a fifth replaces the first.
    struct Step {
        std::array<Pass, kPassesPerStep> passes;
        std::size_t count = 0;
        std::size_t next = 0;
    };
    // Indexed by the numeric value of the memo's step, which is why kSteps is the last step's
    // value plus one.
    std::array<Step, kSteps> steps;

    // The background and environment settings read from the environment section `environment`
    // (held), which is all they read; the checks of their asset references read more.
    JSONValue environment;
    // Null until first read for the held environment section, and null again once another section
    // takes its place.
    std::shared_ptr<const SceneBackgroundSettings> background;
    std::shared_ptr<const SceneEnvironmentSettings> environmentSettings;
};

// The settings `read` gives for the document's environment section, remembered in `passes` (when
// given) for that exact section.
template <typename Settings, typename Read>
std::shared_ptr<const Settings> environmentReading(
    CommittedPasses* passes, std::shared_ptr<const Settings> CommittedPasses::*slot,
    const SceneDocument& document, Read&& read) {
    const void* container = containerOf(document.environment);
    // With no place to remember, or with a scalar section that has no identity, the settings are
    // read afresh and handed over without being stored.
    if (passes == nullptr || container == nullptr) {
        return std::make_shared<const Settings>(read());
    }
    // Both settings come from the same section, so a change of section must drop both; resetting
    // only the requested one would leave the other stale. The section itself is kept, so its
    // address cannot be taken over by a different section while it is being compared.
    if (containerOf(passes->environment) != container) {
        passes->environment = document.environment;
        passes->background.reset();
        passes->environmentSettings.reset();
    }
    // The member pointer chooses which of the two settings this call fills. If the read throws,
    // the slot stays null and the next call reads again.
    if (passes->*slot == nullptr) {
        passes->*slot = std::make_shared<const Settings>(read());
    }
    return passes->*slot;
}

// Decides whether a remembered pass covers the sections now at hand. A missing revision or a null
// environment means the step does not depend on it, and it is then left out of the comparison.
bool isSamePass(const CommittedPasses::Pass& pass, const CommittedSections& sections,
                std::optional<std::int64_t> revision) {
    if (revision && pass.revision != *revision) {
        return false;
    }
    // Two scalar environments would both give null and compare as equal here. The caller keeps
    // such steps away from remembered passes before it gets this far.
    if (sections.environment != nullptr &&
        containerOf(pass.environment) != containerOf(*sections.environment)) {
        return false;
    }
    std::size_t index = 0;
    for (const SceneSharedList<JSONValue>* section : sections.lists) {
        // Lists are matched by position, so a step has to name its lists in the same order on each
        // run.
        if (pass.lists[index++].storageIdentity() != section->storageIdentity()) {
            return false;
        }
    }
    return true;
}

// Builds the candidate document of one payload case. Every overload works on copies.
struct CandidateBuilder {
    // Both members are references, so the builder must not outlive the operation and document it
    // was made from. The operation is kept because the media imports take it whole and the audio
    // import takes its id.
    const SceneOperation& operation;
    const SceneDocument& document;

    SceneDocument operator()(const Payload::SetActiveCamera& payload) const {
        const auto active = SceneCameraProjection::sharedSettings(document);
        // Besides naming the active camera, the payload needs exactly one stored entry with that
        // id. With none or with two, there is no single entry that the update could stand for.
        if (payload.settings.id != active->id || cameraEntryCount(document, active->id) != 1) {
            failReduction(DomainCode::invalidCamera,
                          "Only the active authored camera can be updated.",
                          "Reload the project camera.", false);
        }
        return SceneCameraProjection::validatingAndApplying(payload.settings, document);
    }
    SceneDocument operator()(const Payload::SetCameraFocusBlurEnabled& payload) const {
        return SceneCameraFocusBlurReset::applying(payload.enabled, document);
    }
    SceneDocument operator()(const Payload::SetBackground& payload) const {
        // The validator's result, not the raw payload, goes on to the reference check and into the
        // document. References are checked before applying, so a bad asset reference fails before
        // a new document is built.
        const SceneBackgroundSettings settings =
            SceneBackgroundValidator::validated(payload.settings);
        SceneBackgroundAssetProjection::validateReferences(settings, document);
        return SceneBackgroundProjection::applying(settings, document);
    }
    SceneDocument operator()(const Payload::SetEnvironment& payload) const {
        // The same order as for the background: validate the values, check the asset references
        // against the current document, then apply.
        const SceneEnvironmentSettings settings =
            SceneEnvironmentValidator::validated(payload.settings);
        SceneBackgroundAssetProjection::validateReferences(settings, document);
        return SceneEnvironmentProjection::applying(settings, document);
    }
    SceneDocument operator()(const Payload::SetDirectionalLabels& payload) const {
        return SceneDirectionalLabelProjection::applying(payload.settings, document);
    }
    SceneDocument operator()(const Payload::ClearDirectionalLabels& payload) const {
        return SceneDirectionalLabelProjection::clearingAll(payload.setID, document);
    }
    SceneDocument operator()(const Payload::ResetDirectionalLabelPlacement& payload) const {
        return SceneDirectionalLabelProjection::resettingPlacement(payload.setID, document);
    }
    SceneDocument operator()(const Payload::SetDeviceAppearance& payload) const {
        return SceneDeviceAppearanceProjection::applying(payload.settings, document);
    }
    SceneDocument operator()(const Payload::ImportBackgroundMedia& payload) const {
        // The operation goes along with the payload; this holds for the three media imports, while
        // the audio import below needs nothing but the operation's id.
        return SceneMediaImportReducer::importBackgroundMedia(payload.settings, payload.asset,
                                                              operation, document);
    }
    SceneDocument operator()(const Payload::ImportEnvironmentImage& payload) const {
        return SceneMediaImportReducer::importEnvironmentImage(payload.settings, payload.asset,
                                                               operation, document);
    }
    SceneDocument operator()(const Payload::ImportDeviceScreenMedia& payload) const {
        return SceneMediaImportReducer::importDeviceScreenMedia(payload.target, payload.asset,
                                                                operation, document);
    }
    SceneDocument operator()(const Payload::ImportBackgroundAudio& payload) const {
        return SceneAudioOperationReducer::importAudio(payload.track, payload.asset, operation.id,
                                                       document);
    }
    // The stored track keeps its identity, asset and loop flag and takes the new level and mute
    // state; without a track this fails with "invalid_audio".
    SceneDocument operator()(const Payload::UpdateBackgroundAudio& payload) const {
        return SceneAudioOperationReducer::updateAudio(payload.volume, payload.muted, document);
    }
    SceneDocument operator()(const Payload::RemoveBackgroundAudio&) const {
        return SceneAudioOperationReducer::removeAudio(document);
    }
    SceneDocument operator()(const Payload::AddDevice& payload) const {
        return SceneDeviceOperationReducer::add(payload.instance, document);
    }
    SceneDocument operator()(const Payload::DuplicateDevice& payload) const {
        // The id is checked before the devices are read, so a failure over the id comes ahead of
        // "not found".
        SceneDeviceOperationReducer::requireTarget(payload.sourceInstanceID);
        // This takes a list of its own because an entry is appended to it. The articulation and
        // color updates only read, and use the shared list.
        std::vector<SceneDeviceInstance> instances = SceneDeviceProjection::devices(document);
        const std::size_t source = findInstanceIndex(instances, payload.sourceInstanceID);
        if (source == instances.size()) {
            failReduction(DomainCode::deviceNotFound, kInstanceMissing, kChooseExistingDevice,
                          false);
        }
        // A separate object, not a reference into the list, because push_back may move the list's
        // storage. The duplicate keeps everything of its source except the id and, when the
        // payload has one, the transform.
        SceneDeviceInstance copy = instances[source];
        copy.id = payload.newInstanceID;
        if (payload.newTransform) {
            copy.transform = *payload.newTransform;
        }
        instances.push_back(std::move(copy));
        // Read after the append and before the list is moved away: with three devices the
        // duplicate sits at index 3, and that is the index marked as edited.
        const std::size_t added = instances.size() - 1;
        return writingDevices(std::move(instances), added, document);
    }
    SceneDocument operator()(const Payload::ReplaceDevice& payload) const {
        return SceneDeviceOperationReducer::replace(payload.targetInstanceID, payload.replacement,
                                                    document);
    }
    SceneDocument operator()(const Payload::MigrateResourceIdentities& payload) const {
        return SceneResourceIdentityMigrationReducer::applying(payload.plan, document);
    }
    SceneDocument operator()(const Payload::RemoveDevice& payload) const {
        return SceneDeviceOperationReducer::remove(payload.instanceID, document);
    }
    SceneDocument operator()(const Payload::SetDeviceTransform& payload) const {
        return SceneDeviceOperationReducer::updateTransform(payload.instanceID, payload.transform,
                                                            document);
    }
    SceneDocument operator()(const Payload::SetDeviceArticulation& payload) const {
        // The payload is judged before the document is read.
        const bool validPayload =
            !SceneClipText::trimmedWhitespaceAndNewlines(payload.instanceID).empty() &&
            SceneAnimationClipValidator::isSafeIdentifier(payload.articulationID) &&
            std::isfinite(payload.value) && std::fabs(payload.value) < kSinglePrecisionOverflow;
        // The value must also survive single precision. 3.5e38 is a finite double, yet it is
        // refused because it would round to infinity as a float; the limit itself is refused too,
        // since the comparison is strict.
        if (!validPayload) {
            failReduction(DomainCode::invalidDevice, "The device articulation value is invalid.",
                          "Choose a supported finite articulation value.", true);
        }
        const auto instances = SceneDeviceProjection::sharedDevices(document);
        const std::size_t target = findInstanceIndex(*instances, payload.instanceID);
        // An index equal to the size means no match, so this must come before the element is read
        // below.
        if (target == instances->size()) {
            failReduction(DomainCode::deviceNotFound, kInstanceMissing,
                          "Reload the project and choose a device.", false);
        }
        // The instance id can stay the same while the device behind it is replaced. The expected
        // device id catches that, so a value meant for one device is not written to another.
        if ((*instances)[target].deviceID != payload.expectedDeviceID) {
            failReduction(DomainCode::invalidDevice,
                          "The target device changed before its articulation update.",
                          "Reload the device and try again.", true);
        }
        // The edit carries the position, a copy of the instance, the kind of member that changes
        // and the key of the changed articulation.
        SceneDeviceMemberEdit edit{target, (*instances)[target],
                                   SceneDeviceMemberEdit::Member::articulationValue,
                                   payload.articulationID};
        // Only the copy inside the edit changes; the shared list stays as it was read and is
        // passed next to the edit.
        edit.instance.articulationValues[payload.articulationID] = payload.value;
        return SceneDeviceOperationReducer::updateMember(*instances, std::move(edit), document);
    }
    SceneDocument operator()(const Payload::SetDeviceColor& payload) const {
        SceneDeviceOperationReducer::requireTarget(payload.instanceID);
        const auto instances = SceneDeviceProjection::sharedDevices(document);
        const std::size_t target = findInstanceIndex(*instances, payload.instanceID);
        if (target == instances->size()) {
            failReduction(DomainCode::deviceNotFound, kInstanceMissing, kChooseExistingDevice,
                          false);
        }
        // As with articulation, a changed device under the same instance id is refused, because
        // the color was chosen for the device the caller saw.
        if ((*instances)[target].deviceID != payload.expectedDeviceID) {
            failReduction(DomainCode::invalidDevice,
                          "The target device identity changed before its color update.",
                          "Reload the device and choose its color again.", true);
        }
        // The last field is the key within the member. It is left empty because a color is a
        // single value, unlike the articulation values, which are keyed by id.
        SceneDeviceMemberEdit edit{
            target, (*instances)[target], SceneDeviceMemberEdit::Member::colorID, {}};
        edit.instance.colorID = payload.colorID;
        return SceneDeviceOperationReducer::updateMember(*instances, std::move(edit), document);
    }
    SceneDocument operator()(const Payload::SetDeviceScreenPresentation& payload) const {
        return SceneDeviceOperationReducer::updateScreenPresentation(
            payload.instanceID, payload.expectedDeviceID, payload.screenSlotID,
            payload.presentation, document);
    }
    SceneDocument operator()(const Payload::SetDeviceTransforms& payload) const {
        return SceneDeviceOperationReducer::updateTransforms(payload.updates, document);
    }
    SceneDocument operator()(const Payload::SetCanvas& payload) const {
        // Uses the public function, so a canvas set through an operation and one set by a direct
        // call follow the same merge and checks.
        return SceneReducer::updateCanvas(payload.canvas, document);
    }
    SceneDocument operator()(const Payload::CreateCameraAnimationClip& payload) const {
        // A single clip is wrapped in a list of one, so one and many clips take the same path and
        // meet the same rules.
        return SceneAnimationOperationReducer::create({payload.clip}, payload.minimumCanvasDuration,
                                                      document);
    }
    SceneDocument operator()(const Payload::CreateCameraAnimationClips& payload) const {
        return SceneAnimationOperationReducer::create(payload.clips, payload.minimumCanvasDuration,
                                                      document);
    }
    SceneDocument operator()(const Payload::UpdateCameraAnimationEndpoint& payload) const {
        // The single update is packed as a list of one for the same reason as in clip creation.
        return SceneAnimationOperationReducer::updateEndpoints(
            {SceneCameraAnimationEndpointUpdate{payload.clipID, payload.targetCameraID,
                                                payload.endpoint, payload.settings}},
            document);
    }
    SceneDocument operator()(const Payload::UpdateCameraAnimationEndpoints& payload) const {
        return SceneAnimationOperationReducer::updateEndpoints(payload.updates, document);
    }
    SceneDocument operator()(
        const Payload::UpdateDirectionalLabelAnimationEndpoints& payload) const {
        return SceneDirectionalLabelEndpointReducer::updateDirectionalLabelEndpoints(
            payload.updates, document);
    }
    SceneDocument operator()(const Payload::MoveCameraAnimationClip& payload) const {
        // Moving names a start time and no end time; resizing, below, names both. Otherwise they
        // share one path: the validator works out the retiming and the projection writes it.
        return SceneCameraAnimationProjection::retiming(
            SceneAnimationClipValidator::validatedRetiming(
                payload.clipID, payload.targetCameraID, payload.startTime, std::nullopt, document),
            document);
    }
    SceneDocument operator()(const Payload::ResizeCameraAnimationClip& payload) const {
        return SceneCameraAnimationProjection::retiming(
            SceneAnimationClipValidator::validatedRetiming(payload.clipID, payload.targetCameraID,
                                                           payload.startTime, payload.endTime,
                                                           document),
            document);
    }
    SceneDocument operator()(const Payload::ReplaceCameraAnimationClip& payload) const {
        // The replacement is validated against the document before it is stored. Unlike clip
        // creation, this case carries no minimum canvas duration.
        return SceneCameraAnimationProjection::upserting(
            SceneAnimationClipValidator::validatedReplacement(payload.clip, document), document);
    }
    SceneDocument operator()(const Payload::RemoveCameraAnimationClip& payload) const {
        // Called for its failure alone. The removal that follows gets no camera id, so this is the
        // one place where the named camera takes part.
        SceneAnimationClipValidator::requireClip(payload.clipID, payload.targetCameraID, document);
        return SceneCameraAnimationProjection::removing(payload.clipID, document);
    }
    SceneDocument operator()(const Payload::CreateDeviceTransformAnimationClip& payload) const {
        // Validation and storage are passed in as functions, so the three device clip kinds share
        // the growth of the canvas and differ in their rules and texts.
        return creatingDeviceClip(payload.clip, payload.minimumCanvasDuration, kTransformClipTexts,
                                  document,
                                  SceneDeviceTransformAnimationClipValidator::validatedForCreation,
                                  SceneDeviceTransformAnimationProjection::upserting);
    }
    SceneDocument operator()(const Payload::UpdateDeviceTransformAnimationClip& payload) const {
        // Updating does not grow the canvas: the clip is validated against the document as it
        // stands, not against an enlarged copy as in creation.
        return SceneDeviceTransformAnimationProjection::upserting(
            SceneDeviceTransformAnimationClipValidator::validatedReplacement(payload.clip,
                                                                             document),
            document);
    }
    SceneDocument operator()(const Payload::RemoveDeviceTransformAnimationClip& payload) const {
        // Takes the place of the lookup and target test that the other two device clip kinds do
        // through removingDeviceClip.
        SceneDeviceTransformAnimationClipValidator::requireClip(payload.clipID,
                                                                payload.targetInstanceID, document);
        return SceneDeviceTransformAnimationProjection::removing(payload.clipID, document);
    }
    SceneDocument operator()(const Payload::CreateDeviceArticulationAnimationClip& payload) const {
        return creatingDeviceClip(
            payload.clip, payload.minimumCanvasDuration, kArticulationClipTexts, document,
            SceneDeviceArticulationAnimationClipValidator::validatedForCreation,
            SceneDeviceArticulationAnimationProjection::upserting);
    }
    SceneDocument operator()(const Payload::UpdateDeviceArticulationAnimationClip& payload) const {
        return SceneDeviceArticulationAnimationProjection::upserting(
            SceneDeviceArticulationAnimationClipValidator::validatedReplacement(payload.clip,
                                                                                document),
            document);
    }
    SceneDocument operator()(
        const Payload::UpdateDeviceArticulationAnimationEndpoints& payload) const {
        // The expected device id is passed once for the whole batch of updates, not with each of
        // them.
        return SceneDeviceArticulationAnimationOperationReducer::updateEndpoints(
            payload.expectedDeviceID, payload.updates, document);
    }
    SceneDocument operator()(const Payload::RemoveDeviceArticulationAnimationClip& payload) const {
        // Runs before the clip is looked up, so a document whose animations cannot be edited fails
        // for that reason and not with a missing clip.
        SceneDeviceArticulationAnimationClipValidator::ensureEditableAnimationPath(document);
        return removingDeviceClip(
            payload.clipID, kArticulationClipTexts, document,
            SceneDeviceArticulationAnimationProjection::clip,
            [&](const SceneDeviceArticulationAnimationClip& clip) {
                // Both ids must match. An instance can hold values for several articulations, so
                // the instance id alone would accept a clip that drives a different one.
                return clip.targetInstanceID == payload.targetInstanceID &&
                       clip.articulationID == payload.articulationID;
            },
            SceneDeviceArticulationAnimationProjection::removing);
    }
    SceneDocument operator()(const Payload::CreateDeviceScreenScrollAnimationClip& payload) const {
        return creatingDeviceClip(
            payload.clip, payload.minimumCanvasDuration, kScreenScrollClipTexts, document,
            SceneDeviceScreenScrollAnimationClipValidator::validatedForCreation,
            SceneDeviceScreenScrollAnimationProjection::upserting);
    }
    SceneDocument operator()(const Payload::UpdateDeviceScreenScrollAnimationClip& payload) const {
        return SceneDeviceScreenScrollAnimationProjection::upserting(
            SceneDeviceScreenScrollAnimationClipValidator::validatedReplacement(payload.clip,
                                                                                document),
            document);
    }
    SceneDocument operator()(const Payload::RemoveDeviceScreenScrollAnimationClip& payload) const {
        // Comes first for the same reason as in the removal of an articulation clip.
        SceneDeviceScreenScrollAnimationClipValidator::ensureEditableAnimationPath(document);
        return removingDeviceClip(
            payload.clipID, kScreenScrollClipTexts, document,
            SceneDeviceScreenScrollAnimationProjection::clip,
            [&](const SceneDeviceScreenScrollAnimationClip& clip) {
                // The screen slot is compared along with the instance, so a clip on another screen
                // of the same device is refused.
                return clip.targetInstanceID == payload.targetInstanceID &&
                       clip.screenSlotID == payload.screenSlotID;
            },
            SceneDeviceScreenScrollAnimationProjection::removing);
    }
    SceneDocument operator()(const Payload::SetTimelineDuration& payload) const {
        SceneDocument::Canvas canvas = document.canvas;
        // The duration passes two checks: first against the document it will apply to, then,
        // below, as part of the whole canvas. The other canvas fields keep their stored values.
        canvas.duration =
            SceneAnimationClipValidator::validatedTimelineDuration(payload.duration, document);
        SceneDocument result = document;
        result.canvas = SceneCanvasValidator::validated(canvas);
        return result;
    }
};

}  // namespace

// Carries the document's current revision, so the caller can tell which state to reload before it
// tries again.
SceneDomainFailure SceneReducer::revisionConflictFailure(std::int64_t currentRevision) {
    return SceneDomainFailure(DomainCode::revisionConflict,
                              "The project changed before the scene update was committed.",
                              /*retryable=*/true, /*projectUnchanged=*/true, currentRevision,
                              "Reload the project and try again.");
}

// Not retryable, because the same document would meet the same limit on each attempt.
SceneDomainFailure SceneReducer::revisionExhaustedFailure() {
    return SceneDomainFailure(DomainCode::projectUnreadable,
                              "The project revision can no longer advance.", /*retryable=*/false,
                              /*projectUnchanged=*/true, std::nullopt,
                              "Create a copy of the project.");
}

// The entry point for an operation. The flag in the result tells whether the document changed;
// when it is false, the result holds the input document with its old revision and update time.
SceneOperationResult SceneReducer::applying(const SceneOperation& operation,
                                            const SceneDocument& document) {
    // The revisions must be equal, not merely close: an operation made for revision 7 fails
    // against revision 8 and the failure reports 8. A revision ahead of the document fails as
    // well.
    if (operation.expectedRevision != document.revision) {
        throw revisionConflictFailure(document.revision);
    }
    // The area operations and the committed-document check revalidate the sections they read;
    // within this call (or the caller's transaction) each exact section passes once.
    const SceneValidationMemo::Scope validationScope;
    // The scope above has to be open before this runs, so that checks made by the builders count
    // for the final validation. Since std::visit must accept every alternative, a payload case
    // without a matching overload does not compile.
    SceneDocument candidate =
        std::visit(CandidateBuilder{operation, document}, operation.payload.value);

    // Compared before the revision and time are stamped, as those would make every candidate
    // differ. The document is validated even when nothing changed, so an operation without effect
    // still fails on a document that breaks the rules.
    if (candidate == document) {
        validateCommittedDocument(candidate);
        return SceneOperationResult{document, false};
    }
    // Must come before the increment, because overflow of a signed integer is undefined behavior.
    if (candidate.revision == std::numeric_limits<std::int64_t>::max()) {
        throw revisionExhaustedFailure();
    }
    const SceneDocument::SchemaVersion& current = SceneDocument::SchemaVersion::current();
    // Only the version numbers move to the current schema; the extension fields are taken from the
    // input document, so fields stored there survive the edit.
    candidate.schemaVersion.major = current.major;
    candidate.schemaVersion.minor = current.minor;
    candidate.schemaVersion.extensionFields = document.schemaVersion.extensionFields;
    candidate.revision += 1;
    // The update time does not go backwards: with a stored time of 200 and an operation stamped
    // 150, 200 stays.
    candidate.metadata.updatedAt = std::max(document.metadata.updatedAt, operation.timestamp);

    // Runs after stamping, so the checks see the revision that will be returned. An exception here
    // discards the candidate, and the caller still holds the original.
    validateCommittedDocument(candidate);
    return SceneOperationResult{std::move(candidate), true};
}

// Returns a copy of the document with the given canvas, without touching the revision or the
// update time. Those are set by applying when the call comes from an operation.
SceneDocument SceneReducer::updateCanvas(const SceneDocument::Canvas& canvas,
                                         const SceneDocument& document) {
    SceneDocument::Canvas proposed = canvas;
    // Stored extension fields are laid down first and the given ones set over them. With stored
    // fields a and b and given fields b and c, the result has a as stored and b and c as given;
    // leaving a field out does not remove it.
    proposed.extensionFields = document.canvas.extensionFields;
    for (const auto& [key, value] : canvas.extensionFields) {
        proposed.extensionFields.set(key, value);
    }
    const SceneDocument::Canvas validated = SceneCanvasValidator::validated(proposed);
    // Clip times depend on duration and frame rate, so only a change to one of these calls for the
    // animation check. The validated values are compared, not the raw input, and a change to other
    // canvas fields alone skips the check.
    if (validated.duration != document.canvas.duration ||
        validated.frameRate != document.canvas.frameRate) {
        SceneAnimationClipValidator::ensureTypedAnimationPath(document);
    }
    SceneDocument result = document;
    result.canvas = validated;
    return result;
}

// Throws on the first rule that fails and returns nothing otherwise. The asset references come
// first, then the labels, and the animations last.
void SceneReducer::validateCommittedDocument(const SceneDocument& document) {
    // Each step reads only the sections listed with it; within a validation scope a step that
    // already passed on exactly those sections (by identity) is not run again. The steps keep
    // their order, so the first failure is the same either way.
    using Memo = SceneValidationMemo;
    using Step = Memo::Step;
    // May be null, in which case nothing is remembered and every step runs.
    auto* passes = Memo::slotState<CommittedPasses>(Memo::Slot::committedSections);
    const auto runOnce = [&](Memo::Step which, const CommittedSections& sections,
                             bool readsRevision, auto&& check) {
        // The checked access with at() throws if a memo step lies beyond the range that kSteps
        // covers.
        CommittedPasses::Step* step =
            passes == nullptr ? nullptr : &passes->steps.at(static_cast<std::size_t>(which));
        // A scalar environment has no identity to compare: such a step runs every time.
        const bool remembered = step != nullptr && (sections.environment == nullptr ||
                                                    containerOf(*sections.environment) != nullptr);
        // Set for steps whose check depends on the revision. For them the same sections at a new
        // revision count as not yet checked.
        const std::optional<std::int64_t> revision =
            readsRevision ? std::optional<std::int64_t>(document.revision) : std::nullopt;
        if (remembered) {
            // Looks through the filled passes only. A match returns from the lambda before the
            // check, and the next step follows.
            for (std::size_t index = 0; index < step->count; ++index) {
                if (isSamePass(step->passes[index], sections, revision)) {
                    return;
                }
            }
        }
        // A failing check throws from here, so the code below is reached, and a pass recorded,
        // only on success.
        check();
        if (remembered) {
            // Writes to the ring's next slot and wraps around: from slot 3 the next is (3 + 1) % 4
            // = 0, while count stays at 4 once it is full.
            CommittedPasses::Pass& pass = step->passes[step->next];
            step->next = (step->next + 1) % CommittedPasses::kPassesPerStep;
            step->count = std::min(step->count + 1, CommittedPasses::kPassesPerStep);
            std::size_t index = 0;
            for (const SceneSharedList<JSONValue>* section : sections.lists) {
                // The list is stored, not just its identity, so the storage stays alive and its
                // address cannot come to stand for other entries.
                pass.lists[index++] = *section;
            }
            // A step that does not read the environment stores an empty value, which also releases
            // the section a replaced pass may have held.
            pass.environment =
                sections.environment != nullptr ? *sections.environment : JSONValue();
            // Stored for every step, though isSamePass looks at it only when the step reads the
            // revision.
            pass.revision = document.revision;
        }
    };

    // Only the legacy form, without a stored background, is read with the canvas, which has no
    // identity to compare: that form is read and checked every time.
    const JSONObject* storedEnvironment = document.environment.object();
    // An environment that is no object, or an object without the "background" key, takes the
    // direct path with no memory. The other form can be remembered, as its settings come from the
    // environment section alone.
    if (storedEnvironment == nullptr || !storedEnvironment->contains("background")) {
        SceneBackgroundAssetProjection::validateReferences(
            SceneBackgroundProjection::settings(document), document);
    } else {
        runOnce(Step::backgroundReferences, {{&document.assets}, &document.environment}, true, [&] {
            // Two memories work together here. If the assets change but the environment does not,
            // the references are checked again, yet the background settings are not read a second
            // time.
            SceneBackgroundAssetProjection::validateReferences(
                *environmentReading(passes, &CommittedPasses::background, document,
                                    [&] { return SceneBackgroundProjection::settings(document); }),
                document);
        });
    }
    // Depends on both lists: a removed asset can break a reference just as an edited device can,
    // so a change to either runs the check again.
    runOnce(Step::deviceScreenReferences, {{&document.assets, &document.devices}}, true,
            [&] { SceneBackgroundAssetProjection::validateDeviceScreenReferences(document); });
    runOnce(Step::audioReferences, {{&document.assets, &document.audioTracks}}, true,
            [&] { SceneAudioAssetProjection::validateReferences(document); });
    // The environment image names an asset record.
    runOnce(Step::environment, {{&document.assets}, &document.environment}, true, [&] {
        // Uses the same held environment section as the background step, but fills the other
        // settings slot, so neither reading displaces the other.
        SceneBackgroundAssetProjection::validateReferences(
            *environmentReading(
                passes, &CommittedPasses::environmentSettings, document,
                [&] { return SceneEnvironmentProjection::storedSettings(document); }),
            document);
    });
    // The reading itself is the check, and its result is dropped. It does not depend on the
    // revision, so a pass made before the revision was raised still counts afterwards if the text
    // layers are the same.
    runOnce(Step::directionalLabels, {{&document.textLayers}}, false,
            [&] { SceneDirectionalLabelProjection::settings(document); });
    // Runs on every call, outside the memory of passes above, since it is given the whole document
    // and not a list of sections.
    SceneAnimationClipValidator::validateDocumentAnimations(document);
}

// Leads to the same reducer as the matching payload case, but none of the steps in applying happen
// here: no revision comparison, no new revision or update time and no check of the finished
// document.
SceneDocument SceneReducer::importBackgroundMedia(const SceneBackgroundMediaSettings& settings,
                                                  const SceneBackgroundAssetRecord& asset,
                                                  const SceneOperation& operation,
                                                  const SceneDocument& document) {
    return SceneMediaImportReducer::importBackgroundMedia(settings, asset, operation, document);
}

// A direct way to the environment image import, under the same conditions as the background import
// above.
SceneDocument SceneReducer::importEnvironmentImage(const SceneBackgroundMediaSettings& settings,
                                                   const SceneBackgroundAssetRecord& asset,
                                                   const SceneOperation& operation,
                                                   const SceneDocument& document) {
    return SceneMediaImportReducer::importEnvironmentImage(settings, asset, operation, document);
}

// Takes a screen target where the other two imports take media settings. The revision and the
// final document check are again left to the caller.
SceneDocument SceneReducer::importDeviceScreenMedia(const SceneDeviceScreenTarget& target,
                                                    const SceneBackgroundAssetRecord& asset,
                                                    const SceneOperation& operation,
                                                    const SceneDocument& document) {
    return SceneMediaImportReducer::importDeviceScreenMedia(target, asset, operation, document);
}

}  // namespace mirel::scene
