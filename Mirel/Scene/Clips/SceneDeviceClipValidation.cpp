/*
 * Holds the non-template steps behind the device clip checks: making times canonical, finding a
 * clip's device, trimming its name and asking whether a document holds untyped animation or a
 * given identifier. The functions keep no state between calls. A failed check either throws with
 * the caller's message or comes back as a result from which the caller picks the failure.
 */
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"

#include <algorithm>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace mirel::scene::SceneDeviceClipValidation {

namespace {

constexpr std::size_t kMaximumClipNameCharacters = 120;
constexpr std::string_view kDeviceMissingAction = "Reload the project and choose a device.";
constexpr std::string_view kDeviceClipOverlapAction = "Move the clip into an empty timeline range.";

}  // namespace

// The range is judged after it was made canonical, with the same minimum length in both steps. It
// is filled in even when it is not acceptable, so check `acceptable` first for a clip that has not
// passed before.
CanonicalTimes canonicalTimes(double startSeconds, double endSeconds,
                              const SceneDocument::Canvas& canvas) {
    const double minimum = SceneClipTimeRange::minimumLength(canvas.frameRate);
    CanonicalTimes times;
    times.range = SceneClipTimeRange::canonical(startSeconds, endSeconds, canvas.duration, minimum);
    times.acceptable = times.range.isAcceptable(canvas.duration, minimum);
    return times;
}

// The returned reference points into `devices`, so it must not outlive that vector.
const SceneDeviceInstance& requireDevice(const std::vector<SceneDeviceInstance>& devices,
                                         const std::string& instanceID,
                                         std::string_view missingMessage) {
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const auto& instance) {
        return instance.id == instanceID;
    });
    if (device == devices.end()) {
        throwClipFailure(SceneDomainFailure::Code::deviceNotFound, missingMessage, false,
                         kDeviceMissingAction);
    }
    return *device;
}

std::optional<std::string> trimmedName(std::string_view name) {
    std::string trimmed = SceneClipText::trimmedWhitespaceAndNewlines(name);
    // The limit applies to the trimmed text: 120 plain letters followed by two spaces are not too
    // long.
    if (!SceneClipText::isBoundedText(trimmed, kMaximumClipNameCharacters)) {
        return std::nullopt;
    }
    return trimmed;
}

// Index 0 is a valid result, so test the optional itself and not the number in it.
std::optional<std::size_t> deviceIndex(const std::vector<SceneDeviceInstance>& devices,
                                       const std::string& instanceID) {
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (devices[index].id == instanceID) {
            return index;
        }
    }
    return std::nullopt;
}

void throwOverlap(std::string_view message) {
    throwClipFailure(SceneDomainFailure::Code::animationClipOverlap, message, true,
                     kDeviceClipOverlapAction);
}

bool containsUntypedAnimation(const SceneDocument& document) {
    return !document.animationTracks.empty() ||
           SceneCameraAnimationProjection::containsOpaqueClips(document);
}

bool isClipIdentityInUse(const SceneDocument& document, const std::string& clipID) {
    return std::any_of(
        document.animationClips.begin(), document.animationClips.end(),
        [&](const SceneAnimationClipRecord& record) { return record.typedClipID() == clipID; });
}

}  // namespace mirel::scene::SceneDeviceClipValidation
