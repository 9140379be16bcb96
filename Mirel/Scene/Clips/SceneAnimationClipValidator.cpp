#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayloadValidator.h"
#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneAnimationClipValidator {

namespace {

using DomainCode = SceneDomainFailure::Code;

constexpr std::string_view kCameraClipSuggestedAction =
    "Choose a supported animation range and try again.";
constexpr std::string_view kCameraClipIdentityOrTimeInvalid =
    "The animation clip has an unsupported identity or time range.";
constexpr std::string_view kCameraMissing = "The target camera does not exist.";
constexpr std::string_view kEndpointsMismatch =
    "The animation endpoints do not match the target camera.";
constexpr std::string_view kCameraClipOverlap = "Camera animation clips cannot overlap.";
constexpr std::string_view kCameraClipOverlapAction =
    "Move or resize the clip into an empty range.";
constexpr std::string_view kIdentitiesNotUnique =
    "Animation clip identities must be unique across all tracks.";
constexpr std::string_view kTimesNotCanonical = "Persisted animation clip times are not canonical.";
constexpr std::string_view kDurationTooShort =
    "The timeline duration must contain every animation clip.";

[[noreturn]] void fail(std::string_view message) {
    throwClipFailure(DomainCode::invalidAnimationClip, message, true, kCameraClipSuggestedAction);
}

std::uintptr_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The addresses of every typed cache of every record, in record order.
SceneValidationMemo::Fingerprint cacheFingerprint(const SceneDocument& document) {
    SceneValidationMemo::Fingerprint fingerprint;
    fingerprint.words.resize(document.animationClips.size() * 4);
    std::uintptr_t* word = fingerprint.words.data();
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        *word++ = address(record.cachedCameraClip.get());
        *word++ = address(record.cachedDeviceTransformClip.get());
        *word++ = address(record.cachedDeviceArticulationClip.get());
        *word++ = address(record.cachedDeviceScreenScrollClip.get());
    }
    return fingerprint;
}

void ensureUniqueIdentifiers(const SceneDocument& document) {
    std::vector<std::string_view> identifiers;
    identifiers.reserve(document.animationClips.size());
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const std::string* id = record.typedClipIdentifier()) {
            identifiers.push_back(*id);
        }
    }
    std::sort(identifiers.begin(), identifiers.end());
    if (std::adjacent_find(identifiers.begin(), identifiers.end()) != identifiers.end()) {
        fail(kIdentitiesNotUnique);
    }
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

// Refuses a range that shares time with another stored clip of the clip's camera.
template <typename StoredClips>
void ensureNoOverlap(const SceneCameraAnimationClip& clip, const SceneClipTimeRange& times,
                     const StoredClips& storedClips,
                     const std::optional<std::string>& excludingClipID) {
    for (const auto& entry : storedClips) {
        const SceneCameraAnimationClip& stored = SceneClipProjectionSupport::clipOf(entry);
        // The times first: they rule out most clips without comparing texts.
        if (times.overlaps(stored.startTime, stored.endTime) &&
            stored.targetCameraID == clip.targetCameraID &&
            !(excludingClipID && stored.id == *excludingClipID)) {
            throwClipFailure(DomainCode::animationClipOverlap, kCameraClipOverlap, true,
                             kCameraClipOverlapAction);
        }
    }
}

SceneClipTimeRange canonicalTimes(const SceneCameraAnimationClip& clip,
                                  const SceneDocument& document) {
    return SceneClipTimeRange::canonical(
        clip.startTime, clip.endTime, document.canvas.duration,
        SceneClipTimeRange::minimumLength(document.canvas.frameRate));
}

using CameraCache = std::shared_ptr<const SceneCameraAnimationClip>;

// The endpoint states of camera clips validated within a validation scope, by the typed clip (held)
// whose states they are.
struct ValidatedStates {
    CameraCache cache;
    SceneCameraSettings start;
    SceneCameraSettings end;
};
using ValidatedStatesMemo = SceneValidationMemo::RecentEntries<ValidatedStates, 16>;

// The clip's endpoint states validated, start first. `source`, when given, is a stored typed clip
// whose states the clip has exactly: a clip it was retimed from (every member but the times the
// same) has them too, so their validation read once serves them all.
std::pair<SceneCameraSettings, SceneCameraSettings> validatedStates(
    const SceneCameraAnimationClip& clip, const CameraCache* source) {
    auto* memo = source == nullptr ? nullptr
                                   : SceneValidationMemo::slotState<ValidatedStatesMemo>(
                                         SceneValidationMemo::Slot::validatedCameraStates);
    if (memo != nullptr) {
        // Each step back names an older clip, held by the memo that remembers the step.
        const SceneCameraAnimationClip* known = source->get();
        for (std::size_t step = 0; known != nullptr && step < 16; ++step) {
            for (const ValidatedStates& entry : memo->entries) {
                if (entry.cache.get() == known) {
                    return {entry.start, entry.end};
                }
            }
            known = SceneCameraAnimationProjection::retimedFrom(known);
        }
    }
    SceneCameraSettings start = SceneCameraSettingsValidator::validated(clip.startState);
    SceneCameraSettings end = SceneCameraSettingsValidator::validated(clip.endState);
    if (memo != nullptr) {
        memo->remember(ValidatedStates{*source, start, end});
    }
    return {std::move(start), std::move(end)};
}

using StatePair = std::pair<SceneCameraSettings, SceneCameraSettings>;

// Every check of one camera clip, in order; its canonical times. The validated endpoint states go
// to `states` when given. `storedClips` holds at least every stored clip of the clip's camera
// (others are skipped), as clips or as caches, in any order. `statesSource` is as for
// `validatedStates`.
template <typename StoredClips>
SceneClipTimeRange checkedCameraClip(const SceneCameraAnimationClip& clip,
                                     const SceneDocument& document, const StoredClips& storedClips,
                                     const std::optional<std::string>& excludingClipID,
                                     StatePair* states, const CameraCache* statesSource) {
    const double duration = document.canvas.duration;
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    const SceneClipTimeRange times = canonicalTimes(clip, document);
    if (!isSafeIdentifier(clip.id) || !isSafeIdentifier(clip.targetCameraID) ||
        !times.isAcceptable(duration, minimum)) {
        fail(kCameraClipIdentityOrTimeInvalid);
    }
    if (!containsCamera(clip.targetCameraID, document)) {
        fail(kCameraMissing);
    }
    if (!SceneClipText::isBoundedText(SceneClipText::trimmedWhitespaceAndNewlines(clip.name),
                                      120)) {
        fail(kAnimationClipNameInvalidMessage);
    }
    if (clip.startState.id != clip.targetCameraID || clip.endState.id != clip.targetCameraID) {
        fail(kEndpointsMismatch);
    }
    if (states != nullptr) {
        *states = validatedStates(clip, statesSource);
    } else {
        SceneCameraSettingsValidator::validated(clip.startState);
        SceneCameraSettingsValidator::validated(clip.endState);
    }
    SceneDirectionalLabelAnimationValidator::validated(clip.startLabelsPosition);
    SceneDirectionalLabelAnimationValidator::validated(clip.endLabelsPosition);
    // The payload checks read the payload, the preset identifier, the camera and the end state,
    // never the times.
    SceneCameraMotionPayloadValidator::validate(clip);
    ensureNoOverlap(clip, times, storedClips, excludingClipID);
    return times;
}

// The clip in canonical form: times snapped, states validated.
template <typename StoredClips>
SceneCameraAnimationClip validatedAmong(const SceneCameraAnimationClip& clip,
                                        const SceneDocument& document,
                                        const StoredClips& storedClips,
                                        const std::optional<std::string>& excludingClipID,
                                        const CameraCache* statesSource = nullptr) {
    StatePair states;
    const SceneClipTimeRange times =
        checkedCameraClip(clip, document, storedClips, excludingClipID, &states, statesSource);
    SceneCameraAnimationClip result = clip;
    result.startTime = times.start;
    result.endTime = times.end;
    result.startState = std::move(states.first);
    result.endState = std::move(states.second);
    // Keyframes take the canonical form too, so that the last one still equals the end state.
    if (result.motionPayload.keyframes) {
        for (SceneCameraMotionKeyframe& keyframe : *result.motionPayload.keyframes) {
            if (keyframe.settings == clip.endState) {
                keyframe.settings = result.endState;
            } else if (keyframe.settings == clip.startState) {
                keyframe.settings = result.startState;
            } else {
                keyframe.settings = SceneCameraSettingsValidator::validated(keyframe.settings);
            }
        }
    }
    return result;
}

// Every check of a stored camera clip, which must also be canonical already.
template <typename StoredClips>
void checkStoredCameraClip(const SceneCameraAnimationClip& clip, const SceneDocument& document,
                           const StoredClips& storedClips) {
    const SceneClipTimeRange times =
        checkedCameraClip(clip, document, storedClips, clip.id, nullptr, nullptr);
    if (times.start != clip.startTime || times.end != clip.endTime) {
        fail(kTimesNotCanonical);
    }
}

// The document's camera clips as its own caches, in document order.
std::vector<const CameraCache*> cameraCaches(const SceneDocument& document) {
    std::vector<const CameraCache*> caches;
    caches.reserve(document.animationClips.size());
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (record.cachedCameraClip) {
            caches.push_back(&record.cachedCameraClip);
        }
    }
    return caches;
}

}  // namespace

SceneCameraAnimationClip validated(const SceneCameraAnimationClip& clip,
                                   const SceneDocument& document,
                                   const std::optional<std::string>& excludingClipID) {
    // Every overlap fails the same way, whichever stored clip the check meets first.
    return validatedAmong(clip, document, cameraCaches(document), excludingClipID);
}

namespace {

using Memo = SceneValidationMemo;
using Step = Memo::Step;

// The inputs of the last document whose clip checks all passed in a validation scope: the clip
// records (held, so their typed caches keep their addresses), the camera and device sections
// (held, so compared by identity) and the canvas timing. A later document is checked again only
// where its inputs differ from these.
struct PassedAnimations {
    bool passed = false;
    SceneSharedList<SceneAnimationClipRecord> records;
    SceneSharedList<JSONValue> cameras;
    SceneSharedList<JSONValue> devices;
    std::uint64_t duration = 0;  // bit patterns
    std::uint64_t frameRate = 0;
    // The latest duration floor of every typed clip of `floorRecords` at `floorFrameRate` (see
    // SceneClipTimeRange::durationFloor), or nothing when a clip has none.
    SceneSharedList<SceneAnimationClipRecord> floorRecords;
    std::uint64_t floorFrameRate = 0;
    std::optional<double> latestFloor;
};

// Which inputs of the clip checks differ from the last passing document's; all of them when there
// is none.
struct AnimationChanges {
    bool cameraClips = true;
    bool deviceClips = true;
    bool canvas = true;
    bool cameras = true;
    bool devices = true;
    // Every record that changed holds a typed clip with the identifier the record there had.
    bool identifiersKept = false;
    // When the camera section changed only by entries replaced in place that keep their "id".
    bool cameraIdentifiersKept = false;
    // When the records changed only by one camera clip replaced in place: its position.
    std::optional<std::size_t> replacedCameraClip;
    // When the device section changed only by entries replaced in place: the identifiers those
    // entries had before and have now, and whether every such entry kept its identifier.
    std::optional<std::vector<std::string_view>> deviceTargets;
    bool deviceIdentifiersKept = false;
};

std::optional<std::string_view> storedIdentifier(const JSONValue& entry) {
    const JSONObject* object = entry.object();
    const JSONValue* id = object == nullptr ? nullptr : object->find("id");
    const std::string* text = id == nullptr ? nullptr : id->string();
    return text == nullptr ? std::nullopt : std::optional<std::string_view>(*text);
}

// Compares the records by their typed caches, position by position, when there are as many.
void compareRecords(const PassedAnimations& passed, const SceneDocument& document,
                    AnimationChanges& changes) {
    const auto& records = document.animationClips;
    if (passed.records.sharesStorageWith(records)) {
        changes.cameraClips = false;
        changes.deviceClips = false;
        changes.identifiersKept = true;
        return;
    }
    if (passed.records.size() != records.size()) {
        return;
    }
    changes.cameraClips = false;
    changes.deviceClips = false;
    changes.identifiersKept = true;
    std::size_t replacedCameraClips = 0;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const SceneAnimationClipRecord& before = passed.records[index];
        const SceneAnimationClipRecord& after = records[index];
        const bool cameraChanged = before.cachedCameraClip != after.cachedCameraClip;
        const bool deviceChanged =
            before.cachedDeviceTransformClip != after.cachedDeviceTransformClip ||
            before.cachedDeviceArticulationClip != after.cachedDeviceArticulationClip ||
            before.cachedDeviceScreenScrollClip != after.cachedDeviceScreenScrollClip;
        if (!cameraChanged && !deviceChanged) {
            continue;
        }
        changes.cameraClips |= cameraChanged;
        changes.deviceClips |= deviceChanged;
        const std::string* beforeID = before.typedClipIdentifier();
        const std::string* afterID = after.typedClipIdentifier();
        changes.identifiersKept &=
            beforeID != nullptr && afterID != nullptr && *beforeID == *afterID;
        if (cameraChanged && !deviceChanged && before.cachedCameraClip && after.cachedCameraClip) {
            ++replacedCameraClips;
            changes.replacedCameraClip = index;
        }
    }
    if (changes.deviceClips || replacedCameraClips != 1 || !changes.identifiersKept) {
        changes.replacedCameraClip.reset();
    }
}

// Whether the camera entries that differ by identity from the passed ones keep their "id" (the
// only member the clip checks read of them).
bool keepsCameraIdentifiers(const PassedAnimations& passed, const SceneDocument& document) {
    if (passed.cameras.size() != document.cameras.size()) {
        return false;
    }
    for (std::size_t index = 0; index < passed.cameras.size(); ++index) {
        if (!Memo::isSameTree(passed.cameras[index], document.cameras[index]) &&
            storedIdentifier(passed.cameras[index]) != storedIdentifier(document.cameras[index])) {
            return false;
        }
    }
    return true;
}

// `deviceTargets` views the identifiers in `passed` and `document`, which must outlive it.
AnimationChanges changesSince(const PassedAnimations& passed, const SceneDocument& document) {
    AnimationChanges changes;
    if (!passed.passed) {
        return changes;
    }
    changes.canvas = passed.duration != std::bit_cast<std::uint64_t>(document.canvas.duration) ||
                     passed.frameRate != std::bit_cast<std::uint64_t>(document.canvas.frameRate);
    compareRecords(passed, document, changes);
    changes.cameras = !Memo::isSameSection(passed.cameras, document.cameras);
    changes.cameraIdentifiersKept = changes.cameras && keepsCameraIdentifiers(passed, document);
    if (passed.devices.sharesStorageWith(document.devices)) {
        changes.devices = false;
        changes.deviceTargets.emplace();
        changes.deviceIdentifiersKept = true;
    } else if (passed.devices.size() == document.devices.size()) {
        std::vector<std::string_view> targets;
        bool kept = true;
        for (std::size_t index = 0; index < passed.devices.size(); ++index) {
            if (Memo::isSameTree(passed.devices[index], document.devices[index])) {
                continue;
            }
            const auto before = storedIdentifier(passed.devices[index]);
            const auto after = storedIdentifier(document.devices[index]);
            if (!before || !after) {
                return changes;  // every device clip is checked
            }
            targets.push_back(*after);
            if (*before != *after) {
                kept = false;
                targets.push_back(*before);
            }
        }
        changes.devices = !targets.empty();
        changes.deviceTargets = std::move(targets);
        changes.deviceIdentifiersKept = kept;
    }
    return changes;
}

void rememberPass(PassedAnimations& passed, const SceneDocument& document) {
    passed.records = document.animationClips;
    passed.cameras = document.cameras;
    passed.devices = document.devices;
    passed.duration = std::bit_cast<std::uint64_t>(document.canvas.duration);
    passed.frameRate = std::bit_cast<std::uint64_t>(document.canvas.frameRate);
    passed.passed = true;
}

// The latest duration floor of the document's typed clips on its frame rate, remembered for the
// records it was read from.
std::optional<double> latestDurationFloor(PassedAnimations& passed, const SceneDocument& document) {
    const auto frameRate = std::bit_cast<std::uint64_t>(document.canvas.frameRate);
    if (passed.floorRecords.sharesStorageWith(document.animationClips) &&
        passed.floorFrameRate == frameRate) {
        return passed.latestFloor;
    }
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    std::optional<double> latest = 0.0;
    const auto include = [&](double start, double end) {
        const auto floor = SceneClipTimeRange::durationFloor(start, end, minimum);
        latest = floor && latest ? std::optional<double>(std::max(*latest, *floor)) : std::nullopt;
    };
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (record.cachedCameraClip) {
            include(record.cachedCameraClip->startTime, record.cachedCameraClip->endTime);
        } else if (record.cachedDeviceTransformClip) {
            include(record.cachedDeviceTransformClip->startTimeSeconds,
                    record.cachedDeviceTransformClip->endTimeSeconds);
        } else if (record.cachedDeviceArticulationClip) {
            include(record.cachedDeviceArticulationClip->startTimeSeconds,
                    record.cachedDeviceArticulationClip->endTimeSeconds);
        } else if (record.cachedDeviceScreenScrollClip) {
            include(record.cachedDeviceScreenScrollClip->startTimeSeconds,
                    record.cachedDeviceScreenScrollClip->endTimeSeconds);
        }
    }
    passed.floorRecords = document.animationClips;
    passed.floorFrameRate = frameRate;
    passed.latestFloor = latest;
    return latest;
}

// For a document that differs from the last passing one only in its canvas duration: whether
// both durations are at or past every clip's duration floor. Then every clip reads both canvases
// the same (its canonical times and whether they are acceptable), so the checks the last document
// passed, across clips and against the unchanged cameras and devices, pass again as well.
bool readsDurationsAlike(PassedAnimations& passed, const SceneDocument& document) {
    if (passed.frameRate != std::bit_cast<std::uint64_t>(document.canvas.frameRate)) {
        return false;
    }
    const std::optional<double> floor = latestDurationFloor(passed, document);
    const double previous = std::bit_cast<double>(passed.duration);
    return floor && previous >= *floor && document.canvas.duration >= *floor;
}

void ensureUniqueIdentifiersOnce(const SceneDocument& document) {
    // The identifiers are read from the typed caches alone: the same caches pass again.
    std::optional<Memo::Fingerprint> identities;
    if (Memo::isActive()) {
        identities = cacheFingerprint(document);
    }
    if (!identities || !Memo::hasPassed(Step::clipIdentities, *identities)) {
        ensureUniqueIdentifiers(document);
        if (identities) {
            SceneClipProjectionSupport::rememberClipSetPass(Step::clipIdentities,
                                                            std::move(*identities), document);
        }
    }
}

// For camera clips that passed every other check on this canvas: only a camera lookup can fail,
// with the same failure for every clip.
void ensureTargetCamerasExist(const SceneDocument& document) {
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto& clip = record.cachedCameraClip;
            clip && !containsCamera(clip->targetCameraID, document)) {
            fail(kCameraMissing);
        }
    }
}

void validateCameraClips(const SceneDocument& document) {
    const auto cameraCache = &SceneAnimationClipRecord::cachedCameraClip;
    std::optional<Memo::Fingerprint> cameraClipSet;
    if (Memo::isActive()) {
        cameraClipSet = SceneClipProjectionSupport::clipSetFingerprint(document, cameraCache);
        if (Memo::hasPassed(Step::cameraClips, *cameraClipSet)) {
            ensureTargetCamerasExist(document);
            return;
        }
    }
    const auto cameraClips = SceneClipProjectionSupport::sortedCaches(
        document, cameraCache, &SceneCameraAnimationClip::startTime);
    for (const std::shared_ptr<const SceneCameraAnimationClip>* cache : cameraClips) {
        const SceneCameraAnimationClip& clip = **cache;
        // A clip that passed its own checks on this canvas is checked again only against the
        // cameras and the other clips, in the order the full check would reach them.
        const auto durationFloor = SceneClipTimeRange::durationFloor(
            clip.startTime, clip.endTime,
            SceneClipTimeRange::minimumLength(document.canvas.frameRate));
        if (Memo::hasClipPassed(cache->get(), document.canvas, durationFloor)) {
            if (!containsCamera(clip.targetCameraID, document)) {
                fail(kCameraMissing);
            }
            ensureNoOverlap(clip, canonicalTimes(clip, document), cameraClips, clip.id);
            continue;
        }
        checkStoredCameraClip(clip, document, cameraClips);
        Memo::recordClipPass(*cache, document.canvas);
    }
    if (cameraClipSet) {
        SceneClipProjectionSupport::rememberClipSetPass(Step::cameraClips,
                                                        std::move(*cameraClipSet), document);
    }
}

// For a document whose records differ from the last passing one's only by the camera clip at
// `position`, on the same canvas and cameras: the clips sorted before the replaced one can fail
// only by overlapping it, and it gets every check of its own. The clips sorted after it can fail
// only by overlapping it too, which its own overlap check finds first.
void validateReplacedCameraClip(const SceneDocument& document, std::size_t position) {
    const std::shared_ptr<const SceneCameraAnimationClip>& replaced =
        document.animationClips[position].cachedCameraClip;
    const SceneCameraAnimationClip& clip = *replaced;
    std::vector<const std::shared_ptr<const SceneCameraAnimationClip>*> cameraClips;
    cameraClips.reserve(document.animationClips.size());
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        const auto& stored = record.cachedCameraClip;
        if (!stored) {
            continue;
        }
        cameraClips.push_back(&stored);
        if (stored != replaced && stored->targetCameraID == clip.targetCameraID &&
            stored->id != clip.id &&
            SceneClipProjectionSupport::startsBefore(stored->startTime, stored->id, clip.startTime,
                                                     clip.id) &&
            canonicalTimes(*stored, document).overlaps(clip.startTime, clip.endTime)) {
            throwClipFailure(DomainCode::animationClipOverlap, kCameraClipOverlap, true,
                             kCameraClipOverlapAction);
        }
    }
    const auto durationFloor = SceneClipTimeRange::durationFloor(
        clip.startTime, clip.endTime, SceneClipTimeRange::minimumLength(document.canvas.frameRate));
    if (Memo::hasClipPassed(replaced.get(), document.canvas, durationFloor)) {
        if (!containsCamera(clip.targetCameraID, document)) {
            fail(kCameraMissing);
        }
        ensureNoOverlap(clip, canonicalTimes(clip, document), cameraClips, clip.id);
        return;
    }
    // A clip retimed from one that passed its own checks differs from it only in its times: of its
    // own checks only those that read the times can fail, in the same order.
    if (const SceneCameraAnimationClip* from =
            SceneCameraAnimationProjection::retimedFrom(replaced.get());
        from != nullptr &&
        Memo::hasClipPassed(from, document.canvas,
                            SceneClipTimeRange::durationFloor(
                                from->startTime, from->endTime,
                                SceneClipTimeRange::minimumLength(document.canvas.frameRate)))) {
        const SceneClipTimeRange times = canonicalTimes(clip, document);
        if (!times.isAcceptable(document.canvas.duration,
                                SceneClipTimeRange::minimumLength(document.canvas.frameRate))) {
            fail(kCameraClipIdentityOrTimeInvalid);
        }
        if (!containsCamera(clip.targetCameraID, document)) {
            fail(kCameraMissing);
        }
        ensureNoOverlap(clip, times, cameraClips, clip.id);
        if (times.start != clip.startTime || times.end != clip.endTime) {
            fail(kTimesNotCanonical);
        }
        Memo::recordClipPass(replaced, document.canvas);
        return;
    }
    checkStoredCameraClip(clip, document, cameraClips);
    Memo::recordClipPass(replaced, document.canvas);
}

// For a document that differs from the last passing one only in its canvas: whether every clip
// already passed its own checks on a canvas that reads it as this one does. Then its canonical
// times are the ones the last pass compared, so the checks across clips and against the
// unchanged cameras and devices pass again as well.
bool haveClipsPassedOnCanvas(const SceneDocument& document) {
    const double minimum = SceneClipTimeRange::minimumLength(document.canvas.frameRate);
    const bool camerasPassed = std::all_of(
        document.animationClips.begin(), document.animationClips.end(),
        [&](const SceneAnimationClipRecord& record) {
            const auto& clip = record.cachedCameraClip;
            return clip == nullptr ||
                   Memo::hasClipPassed(
                       clip.get(), document.canvas,
                       SceneClipTimeRange::durationFloor(clip->startTime, clip->endTime, minimum));
        });
    return camerasPassed &&
           SceneDeviceTransformAnimationClipValidator::haveClipsPassedOnCanvas(document) &&
           SceneDeviceArticulationAnimationClipValidator::haveClipsPassedOnCanvas(document) &&
           SceneDeviceScreenScrollAnimationClipValidator::haveClipsPassedOnCanvas(document);
}

bool hasDeviceClips(const SceneDocument& document) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [](const SceneAnimationClipRecord& record) {
                           return record.cachedDeviceTransformClip ||
                                  record.cachedDeviceArticulationClip ||
                                  record.cachedDeviceScreenScrollClip;
                       });
}

}  // namespace

void validateDocumentAnimations(const SceneDocument& document) {
    // The checks read only the typed clip caches, the camera and device sections and the canvas
    // timing. Within a validation scope each part runs again only when what it reads differs from
    // the last document that passed them all; a part whose inputs are the same passes again, so
    // the parts that run fail first in the same order as the full check would.
    PassedAnimations* passed = Memo::slotState<PassedAnimations>(Memo::Slot::passedAnimations);
    const AnimationChanges changes =
        passed == nullptr ? AnimationChanges{} : changesSince(*passed, document);
    const bool onlyCanvas = passed != nullptr && passed->passed && changes.canvas &&
                            !changes.cameraClips && !changes.deviceClips && !changes.cameras &&
                            !changes.devices;
    if (onlyCanvas &&
        (readsDurationsAlike(*passed, document) || haveClipsPassedOnCanvas(document))) {
        rememberPass(*passed, document);
        return;
    }
    // Identifiers kept in place keep them unique.
    if ((changes.cameraClips || changes.deviceClips) && !changes.identifiersKept) {
        ensureUniqueIdentifiersOnce(document);
    }
    if (changes.canvas ||
        (changes.cameraClips &&
         (!changes.replacedCameraClip || (changes.cameras && !changes.cameraIdentifiersKept)))) {
        validateCameraClips(document);
    } else if (changes.cameraClips) {
        validateReplacedCameraClip(document, *changes.replacedCameraClip);
    } else if (changes.cameras && !changes.cameraIdentifiersKept) {
        ensureTargetCamerasExist(document);
    }
    if (changes.deviceClips || changes.canvas || (changes.devices && !changes.deviceTargets)) {
        SceneDeviceTransformAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceArticulationAnimationClipValidator::validateDocumentAnimations(document);
        SceneDeviceScreenScrollAnimationClipValidator::validateDocumentAnimations(document);
    } else if (changes.devices && hasDeviceClips(document)) {
        // The full check reads the whole device list before any device clip can fail.
        SceneDeviceProjection::sharedDevices(document);
        const std::span<const std::string_view> targets = *changes.deviceTargets;
        SceneDeviceTransformAnimationClipValidator::validateAnimationsTargeting(document, targets);
        // The other kinds read of the devices only which identifiers they have.
        if (!changes.deviceIdentifiersKept) {
            SceneDeviceArticulationAnimationClipValidator::validateAnimationsTargeting(document,
                                                                                       targets);
            SceneDeviceScreenScrollAnimationClipValidator::validateAnimationsTargeting(document,
                                                                                       targets);
        }
    }
    if (passed != nullptr) {
        rememberPass(*passed, document);
    }
}

void ensureTypedAnimationPath(const SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        fail(kAnimationClipNotEditableMessage);
    }
    validateDocumentAnimations(document);
}

SceneCameraAnimationClip validatedForCreation(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    if (isTypedIdentifierInUse(clip.id, document)) {
        fail(kAnimationClipIdentityInUseMessage);
    }
    return validated(clip, document, std::nullopt);
}

SceneCameraAnimationClip requireClip(const std::string& clipID, const std::string& targetCameraID,
                                     const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    auto stored = SceneCameraAnimationProjection::clip(clipID, document);
    if (!stored) {
        throwClipFailure(DomainCode::animationClipNotFound, kAnimationClipMissingMessage, false,
                         kReloadTimelineAction);
    }
    if (stored->targetCameraID != targetCameraID) {
        fail(kAnimationClipWrongCameraMessage);
    }
    return *stored;
}

SceneCameraAnimationClip validatedReplacement(const SceneCameraAnimationClip& clip,
                                              const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    const auto stored = SceneCameraAnimationProjection::clip(clip.id, document);
    if (!stored) {
        throwClipFailure(DomainCode::animationClipNotFound, kAnimationClipMissingMessage, false,
                         kReloadTimelineAction);
    }
    if (stored->targetCameraID != clip.targetCameraID) {
        fail(kAnimationClipCameraChangedMessage);
    }
    return validated(clip, document, clip.id);
}

SceneCameraAnimationClip validatedRetiming(const std::string& clipID,
                                           const std::string& targetCameraID, double startTime,
                                           std::optional<double> endTime,
                                           const SceneDocument& document) {
    ensureTypedAnimationPath(document);
    const auto record = std::find_if(document.animationClips.begin(), document.animationClips.end(),
                                     [&](const SceneAnimationClipRecord& entry) {
                                         return entry.cachedCameraClip != nullptr &&
                                                entry.cachedCameraClip->id == clipID;
                                     });
    if (record == document.animationClips.end()) {
        throwClipFailure(DomainCode::animationClipNotFound, kAnimationClipMissingMessage, false,
                         kReloadTimelineAction);
    }
    const CameraCache& stored = record->cachedCameraClip;
    if (stored->targetCameraID != targetCameraID) {
        fail(kAnimationClipWrongCameraMessage);
    }
    SceneCameraAnimationClip clip = *stored;
    const double length = clip.endTime - clip.startTime;
    clip.startTime = startTime;
    clip.endTime = endTime ? *endTime : startTime + length;
    if (std::bit_cast<std::uint64_t>(clip.startTime) ==
            std::bit_cast<std::uint64_t>(stored->startTime) &&
        std::bit_cast<std::uint64_t>(clip.endTime) ==
            std::bit_cast<std::uint64_t>(stored->endTime)) {
        // The stored clip unchanged, which passed every check of this document just above (its
        // times canonical, bit for bit): of its canonical form only the states are left to read.
        auto states = validatedStates(clip, &stored);
        clip.startState = std::move(states.first);
        clip.endState = std::move(states.second);
        return clip;
    }
    // What `validatedReplacement` reads again of this document passes again: the typed path, and
    // the stored clip with the identifier, which targets the clip's camera.
    return validatedAmong(clip, document, cameraCaches(document), clip.id, &stored);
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
