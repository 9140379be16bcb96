#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Clips/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneCameraMotionPayloadValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneAnimationClipValidator {

namespace {

using Code = SceneDomainFailure::Code;

constexpr std::string_view kSuggestedAction = "Choose a supported animation range and try again.";
constexpr std::string_view kIdentityOrTimeInvalid =
    "The animation clip has an unsupported identity or time range.";
constexpr std::string_view kCameraMissing = "The target camera does not exist.";
constexpr std::string_view kNameInvalid = "The animation clip name is invalid.";
constexpr std::string_view kEndpointsMismatch =
    "The animation endpoints do not match the target camera.";
constexpr std::string_view kOverlap = "Camera animation clips cannot overlap.";
constexpr std::string_view kOverlapAction = "Move or resize the clip into an empty range.";
constexpr std::string_view kIdentitiesNotUnique =
    "Animation clip identities must be unique across all tracks.";
constexpr std::string_view kTimesNotCanonical = "Persisted animation clip times are not canonical.";
constexpr std::string_view kNotEditable =
    "This project contains animation data Mirel cannot edit safely.";
constexpr std::string_view kIdentityInUse = "An animation clip already uses this identity.";
constexpr std::string_view kClipMissing = "The animation clip no longer exists.";
constexpr std::string_view kClipMissingAction = "Reload the project timeline.";
constexpr std::string_view kWrongCamera =
    "The animation clip does not target the requested camera.";
constexpr std::string_view kCameraChanged = "An animation clip cannot change its target camera.";
constexpr std::string_view kDurationTooShort =
    "The timeline duration must contain every animation clip.";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(Code::invalidAnimationClip, message, true, kSuggestedAction);
}

// The inputs of a whole-document clip step: the addresses of the clip caches it reads (in record
// order, one per cache kind so a clip cannot pass for a clip of another kind), the target section
// and the canvas.
template <typename... Clip>
SceneValidationMemo::Inputs typedClipInputs(
    const SceneDocument& document, const std::vector<JSONValue>& targets,
    std::tuple<std::shared_ptr<const Clip> SceneAnimationClipRecord::*...> caches) {
    SceneValidationMemo::Inputs inputs;
    inputs.sections.push_back(targets);
    inputs.canvas = document.canvas;
    inputs.records.reserve(document.animationClips.size() * sizeof...(Clip));
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        std::apply([&](auto... cache) { (inputs.records.push_back(record.*cache), ...); }, caches);
    }
    return inputs;
}

bool isTypedIdentifierInUse(const std::string& id, const SceneDocument& document) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [&](const SceneAnimationClipRecord& record) {
                           const auto recordID = record.typedClipID();
                           return recordID && *recordID == id;
                       });
}

}  // namespace

bool isSafeIdentifier(std::string_view text) {
    return SceneClipText::isSafeIdentifier(text);
}

bool containsCamera(const std::string& cameraID, const SceneDocument& document) {
    const auto matches = std::count_if(
        document.cameras.begin(), document.cameras.end(), [&](const JSONValue& camera) {
            const JSONObject* object = camera.object();
            const JSONValue* id = object ? object->find("id") : nullptr;
            const std::string* text = id ? id->string() : nullptr;
            return text != nullptr && *text == cameraID;
        });
    return matches == 1;
}

namespace {

// `storedClips` holds at least every stored clip of the clip's camera (others are skipped).
SceneCameraAnimationClip validatedAmong(const SceneCameraAnimationClip& clip,
                                        const SceneDocument& document,
                                        const std::vector<SceneCameraAnimationClip>& storedClips,
                                        const std::optional<std::string>& excludingClipID) {
    const double duration = document.canvas.duration;
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    const SceneClipTimeRange times =
        SceneClipTimeRange::canonical(clip.startTime, clip.endTime, duration, minimum);
    if (!isSafeIdentifier(clip.id) || !isSafeIdentifier(clip.targetCameraID) ||
        !times.isAcceptable(duration, minimum)) {
        fail(kIdentityOrTimeInvalid);
    }
    if (!containsCamera(clip.targetCameraID, document)) {
        fail(kCameraMissing);
    }
    if (!SceneClipText::isBoundedText(SceneClipText::trimmedWhitespaceAndNewlines(clip.name),
                                      120)) {
        fail(kNameInvalid);
    }
    if (clip.startState.id != clip.targetCameraID || clip.endState.id != clip.targetCameraID) {
        fail(kEndpointsMismatch);
    }
    SceneCameraAnimationClip result = clip;
    result.startTime = times.start;
    result.endTime = times.end;
    result.startState = SceneCameraSettingsValidator::validated(clip.startState);
    result.endState = SceneCameraSettingsValidator::validated(clip.endState);
    SceneDirectionalLabelAnimationValidator::validated(clip.startLabelsPosition);
    SceneDirectionalLabelAnimationValidator::validated(clip.endLabelsPosition);
    SceneCameraMotionPayloadValidator::validate(result);
    for (const SceneCameraAnimationClip& stored : storedClips) {
        if (stored.targetCameraID != clip.targetCameraID ||
            (excludingClipID && stored.id == *excludingClipID)) {
            continue;
        }
        if (times.overlaps(stored.startTime, stored.endTime)) {
            throwClipFailure(Code::animationClipOverlap, kOverlap, true, kOverlapAction);
        }
    }
    return result;
}

}  // namespace

SceneCameraAnimationClip validated(const SceneCameraAnimationClip& clip,
                                   const SceneDocument& document,
                                   const std::optional<std::string>& excludingClipID) {
    return validatedAmong(clip, document,
                          SceneCameraAnimationProjection::clips(document, clip.targetCameraID),
                          excludingClipID);
}

void validateDocumentAnimations(const SceneDocument& document) {
    std::set<std::string> identifiers;
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto id = record.typedClipID(); id && !identifiers.insert(*id).second) {
            fail(kIdentitiesNotUnique);
        }
    }
    // Both steps below read only their typed clip caches, their target section and the canvas.
    using Memo = SceneValidationMemo;
    const bool remembering = Memo::isActive();
    Memo::Inputs cameraInputs;
    if (remembering) {
        cameraInputs =
            typedClipInputs(document, document.cameras,
                            std::make_tuple(&SceneAnimationClipRecord::cachedCameraClip));
    }
    if (!remembering || !Memo::hasPassed(Memo::Step::cameraAnimation, cameraInputs)) {
        const std::vector<SceneCameraAnimationClip> cameraClips =
            SceneCameraAnimationProjection::clips(document);
        for (const SceneCameraAnimationClip& clip : cameraClips) {
            const SceneCameraAnimationClip canonical =
                validatedAmong(clip, document, cameraClips, clip.id);
            if (canonical.startTime != clip.startTime || canonical.endTime != clip.endTime) {
                fail(kTimesNotCanonical);
            }
        }
        Memo::recordPass(Memo::Step::cameraAnimation, std::move(cameraInputs));
    }
    Memo::Inputs deviceInputs;
    if (remembering) {
        deviceInputs = typedClipInputs(
            document, document.devices,
            std::make_tuple(&SceneAnimationClipRecord::cachedDeviceTransformClip,
                            &SceneAnimationClipRecord::cachedDeviceArticulationClip,
                            &SceneAnimationClipRecord::cachedDeviceScreenScrollClip));
    }
    if (!remembering || !Memo::hasPassed(Memo::Step::deviceAnimation, deviceInputs)) {
        SceneDeviceTransformAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceArticulationAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceScreenScrollAnimationClipValidator::validateDocumentAnimations(document);
        Memo::recordPass(Memo::Step::deviceAnimation, std::move(deviceInputs));
    }
}

void ensureTypedAnimationPath(const SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        fail(kNotEditable);
    }
    validateDocumentAnimations(document);
}

SceneCameraAnimationClip validatedForCreation(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    if (isTypedIdentifierInUse(clip.id, document)) {
        fail(kIdentityInUse);
    }
    return validated(clip, document, std::nullopt);
}

SceneCameraAnimationClip requireClip(const std::string& clipID, const std::string& targetCameraID,
                                     const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    auto stored = SceneCameraAnimationProjection::clip(clipID, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    if (stored->targetCameraID != targetCameraID) {
        fail(kWrongCamera);
    }
    return *stored;
}

SceneCameraAnimationClip validatedReplacement(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    const auto stored = SceneCameraAnimationProjection::clip(clip.id, document);
    if (!stored) {
        throwClipFailure(Code::animationClipNotFound, kClipMissing, false, kClipMissingAction);
    }
    if (stored->targetCameraID != clip.targetCameraID) {
        fail(kCameraChanged);
    }
    return validated(clip, document, clip.id);
}

double validatedTimelineDuration(double duration, const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    double lastEnd = 0;
    bool hasClip = false;
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto end = record.typedClipEndTime()) {
            lastEnd = hasClip ? std::max(lastEnd, *end) : *end;
            hasClip = true;
        }
    }
    if (!std::isfinite(duration) || !(duration > 0) || duration > kLongestTimeline ||
        !(lastEnd <= duration + SceneClipTimeRange::kTolerance)) {
        fail(kDurationTooShort);
    }
    return std::max(duration, lastEnd);
}

}  // namespace mirel::scene::SceneAnimationClipValidator
