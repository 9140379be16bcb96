/*
 * Ties each kind of scene operation to the textual identifier of its use case and checks the form
 * of such identifiers. The lookup indexes a constant table by the enumerator's value, and a
 * compile-time check keeps the table in step with the enumeration. The form check is separate: it
 * looks at the text alone and does not consult the table, so a well-formed identifier need not
 * name a listed use case.
 */
#include "Mirel/Scene/Operations/SceneMutationContract.h"

#include <algorithm>
#include <array>

namespace mirel::scene::SceneMutationContract {

namespace {

using Kind = SceneOperationPayloadKind;

struct ContractEntry {
    Kind kind;
    std::string_view useCase;
};

// The dot is part of the prefix, so a text such as "mirelscene.camera" does not pass as one of
// these identifiers.
constexpr std::string_view kContractIdentifierPrefix = "mirel.";

// Entries must stand in the order in which the enumeration declares its kinds, because useCase
// picks them by position. Identifiers are not unique: the single and the batch form of an
// operation can share one, as setDeviceTransform and setDeviceTransforms do, so an identifier
// cannot be mapped back to one kind.
constexpr std::array<ContractEntry, kSceneOperationPayloadKindCount> kContracts{{
    {Kind::setActiveCamera, "mirel.scene.camera.update"},
    {Kind::setCameraFocusBlurEnabled, "mirel.scene.camera.focus_blur"},
    {Kind::setBackground, "mirel.scene.background.update"},
    {Kind::setEnvironment, "mirel.scene.environment.update"},
    {Kind::setDirectionalLabels, "mirel.scene.labels.update"},
    {Kind::clearDirectionalLabels, "mirel.scene.labels.clear"},
    {Kind::resetDirectionalLabelPlacement, "mirel.scene.labels.reset_placement"},
    {Kind::setDeviceAppearance, "mirel.scene.device_appearance.update"},
    {Kind::importBackgroundMedia, "mirel.scene.background.import_media"},
    {Kind::importEnvironmentImage, "mirel.scene.environment.import_image"},
    {Kind::importDeviceScreenMedia, "mirel.scene.device_screen.import_media"},
    {Kind::importBackgroundAudio, "mirel.scene.audio.import"},
    {Kind::updateBackgroundAudio, "mirel.scene.audio.update"},
    {Kind::removeBackgroundAudio, "mirel.scene.audio.remove"},
    {Kind::addDevice, "mirel.scene.device.add"},
    {Kind::duplicateDevice, "mirel.scene.device.duplicate"},
    {Kind::replaceDevice, "mirel.scene.device.replace"},
    {Kind::migrateResourceIdentities, "mirel.internal.resource_identity.migrate"},
    {Kind::removeDevice, "mirel.scene.device.remove"},
    {Kind::setDeviceTransform, "mirel.scene.device_transform.update"},
    {Kind::setDeviceArticulation, "mirel.scene.device_articulation.update"},
    {Kind::setDeviceColor, "mirel.scene.device_color.update"},
    {Kind::setDeviceScreenPresentation, "mirel.scene.device_screen.update"},
    {Kind::setDeviceTransforms, "mirel.scene.device_transform.update"},
    {Kind::setCanvas, "mirel.scene.canvas.update"},
    {Kind::createCameraAnimationClip, "mirel.scene.camera_animation.create"},
    {Kind::createCameraAnimationClips, "mirel.scene.camera_animation.create"},
    {Kind::updateCameraAnimationEndpoint, "mirel.scene.camera_animation.update_endpoints"},
    {Kind::updateCameraAnimationEndpoints, "mirel.scene.camera_animation.update_endpoints"},
    {Kind::updateDirectionalLabelAnimationEndpoints,
     "mirel.scene.label_animation.update_endpoints"},
    {Kind::moveCameraAnimationClip, "mirel.scene.camera_animation.move"},
    {Kind::resizeCameraAnimationClip, "mirel.scene.camera_animation.resize"},
    {Kind::replaceCameraAnimationClip, "mirel.scene.camera_animation.replace"},
    {Kind::removeCameraAnimationClip, "mirel.scene.camera_animation.remove"},
    {Kind::createDeviceTransformAnimationClip, "mirel.scene.device_animation.create"},
    {Kind::updateDeviceTransformAnimationClip, "mirel.scene.device_animation.update"},
    {Kind::removeDeviceTransformAnimationClip, "mirel.scene.device_animation.remove"},
    {Kind::createDeviceArticulationAnimationClip,
     "mirel.scene.device_articulation_animation.create"},
    {Kind::updateDeviceArticulationAnimationClip,
     "mirel.scene.device_articulation_animation.update"},
    {Kind::updateDeviceArticulationAnimationEndpoints,
     "mirel.scene.device_articulation_animation.update_endpoints"},
    {Kind::removeDeviceArticulationAnimationClip,
     "mirel.scene.device_articulation_animation.remove"},
    {Kind::createDeviceScreenScrollAnimationClip,
     "mirel.scene.device_screen_scroll_animation.create"},
    {Kind::updateDeviceScreenScrollAnimationClip,
     "mirel.scene.device_screen_scroll_animation.update"},
    {Kind::removeDeviceScreenScrollAnimationClip,
     "mirel.scene.device_screen_scroll_animation.remove"},
    {Kind::setTimelineDuration, "mirel.scene.timeline.update_duration"},
}};

// Compares each entry's kind with its position. It also catches a forgotten entry: when the kind
// count grows but the table does not, the last element is zero-initialised, its kind has the value
// 0, and that differs from its index.
constexpr bool contractTableFollowsDeclarationOrder() {
    for (std::size_t index = 0; index < kContracts.size(); ++index) {
        if (static_cast<std::size_t>(kContracts[index].kind) != index) {
            return false;
        }
    }
    return true;
}
// Stops the build on a misplaced or absent entry, which would otherwise make useCase return
// another operation's identifier or an empty one. It does not look at the identifier texts.
static_assert(contractTableFollowsDeclarationOrder());

// Spelled out as ASCII ranges, so the result does not depend on the locale and bytes of multi-byte
// characters are refused.
bool isIdentifierCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '.' || character == '_' ||
           character == '-';
}

}  // namespace

// The index is not range-checked: the kind must be a declared enumerator, not a number cast from
// outside input. The view returned points at a string literal and stays valid for the whole run.
std::string_view useCase(SceneOperationPayloadKind kind) {
    return kContracts[static_cast<std::size_t>(kind)].useCase;
}

bool isValidContractIdentifier(std::string_view identifier) {
    // Both length limits are inclusive. Taking the prefix with substr is well defined even for a
    // text shorter than the prefix, which then simply compares unequal.
    return identifier.size() >= kMinimumIdentifierLength &&
           identifier.size() <= kMaximumIdentifierLength &&
           identifier.substr(0, kContractIdentifierPrefix.size()) == kContractIdentifierPrefix &&
           identifier.find("..") == std::string_view::npos &&
           std::all_of(identifier.begin(), identifier.end(), isIdentifierCharacter);
}

}  // namespace mirel::scene::SceneMutationContract
