/*
 * Checks the rules that tie together the members of a screen presentation and throws at the first
 * one broken. Media, trim and volume are each handed to their own validator, while this code adds
 * the conditions between them, chiefly that a trim or a changed volume needs video. The map
 * overload applies the single check to each slot after testing its identifier.
 */
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenVideoAudioValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"

namespace mirel::scene {

namespace {
constexpr const char* kReloadScreen = "Reload the device and choose its screen again.";

SceneDomainFailure screenFailure(const char* message) {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice, message, false, true,
                              std::nullopt, kReloadScreen);
}

bool holdsVideo(const SceneDeviceScreenPresentation& presentation) {
    return presentation.media &&
           presentation.media->reference.kind == SceneBackgroundMediaKind::video;
}

// An automatic policy never contradicts; a fixed one must equal the orientation in effect, so
// policy portrait with orientation landscape fails.
bool contradictsFixedPolicy(const SceneDeviceScreenPresentation& presentation) {
    using Policy = SceneDeviceScreenOrientationPolicy;
    using Orientation = SceneDeviceScreenOrientation;
    return (presentation.orientationPolicy == Policy::portrait &&
            presentation.orientation == Orientation::landscape) ||
           (presentation.orientationPolicy == Policy::landscape &&
            presentation.orientation == Orientation::portrait);
}
}  // namespace

SceneDeviceScreenPresentation SceneDeviceScreenValidator::validated(
    const SceneDeviceScreenPresentation& presentation) {
    if (presentation.extensionFields.size() > kMaximumExtensionFieldCount) {
        throw screenFailure("The stored device screen settings are invalid.");
    }
    if (contradictsFixedPolicy(presentation)) {
        throw screenFailure("The stored device screen orientation is invalid.");
    }
    // A settled orientation is accepted only alongside media. Under the automatic policy it must
    // also equal the orientation in effect; under a fixed policy it may differ, so fixed portrait
    // with a settled landscape passes.
    if (presentation.automaticOrientation) {
        bool settledOtherwise =
            presentation.orientationPolicy == SceneDeviceScreenOrientationPolicy::automatic &&
            *presentation.automaticOrientation != presentation.orientation;
        if (!presentation.media || settledOtherwise) {
            throw screenFailure("The stored automatic screen orientation is invalid.");
        }
    }
    if (presentation.media) {
        SceneBackgroundMediaValidator::validated(*presentation.media);
        // Video without playback settings passes; with them, a start of 0.5 seconds is refused.
        if (holdsVideo(presentation) && presentation.media->videoPlayback &&
            presentation.media->videoPlayback->timelineStartSeconds != 0) {
            throw screenFailure(
                "A device screen video must begin at the start of the project timeline.");
        }
    }
    if (presentation.videoTrim) {
        if (!holdsVideo(presentation)) {
            throw screenFailure("A device screen video trim requires imported video media.");
        }
        SceneVideoTrimRangeValidator::validated(*presentation.videoTrim);
    }
    // The range check comes first, so an impossible volume is reported as such. Exactly 1.0, the
    // default, is allowed on any screen, whereas 0.5 on an empty screen throws below.
    SceneDeviceScreenVideoAudioValidator::validate(presentation.videoAudioVolume);
    if (presentation.videoAudioVolume != 1.0 && !holdsVideo(presentation)) {
        throw screenFailure("A device screen video audio volume requires imported video media.");
    }
    return presentation;
}

std::map<std::string, SceneDeviceScreenPresentation> SceneDeviceScreenValidator::validated(
    const std::map<std::string, SceneDeviceScreenPresentation>& screens) {
    if (screens.size() > kMaximumScreenCount) {
        throw screenFailure("The device has too many screen surfaces.");
    }
    std::map<std::string, SceneDeviceScreenPresentation> result;
    for (const auto& [slotID, presentation] : screens) {
        validateIdentifier(slotID);
        // The source map iterates in ascending key order, so the end is the right place for the
        // next entry and the hint spares a search.
        result.emplace_hint(result.end(), slotID, validated(presentation));
    }
    return result;
}

void SceneDeviceScreenValidator::validateIdentifier(std::string_view identifier) {
    // The limit counts bytes, not characters: 600 characters of two bytes each make 1,200 and are
    // refused.
    if (identifier.empty() || identifier.size() > kMaximumIdentifierBytes ||
        !SceneDeviceValidator::hasOnlyPrintableScalars(identifier)) {
        throw screenFailure("A device screen identifier is invalid.");
    }
}

}  // namespace mirel::scene
