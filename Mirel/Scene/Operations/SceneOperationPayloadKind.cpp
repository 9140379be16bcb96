/*
 * Gives each payload kind its text form and finds the kind again from that text. One compile-time
 * table holds the pairs, and the list of kinds, the kind-to-text direction and the text-to-kind
 * direction are all read from it, so they cannot disagree. The table's position doubles as the
 * enum value: a static assertion proves that match while compiling, and the kind-to-text lookup
 * then indexes directly without a search.
 */
#include "Mirel/Scene/Operations/SceneOperationPayloadKind.h"

#include <cstddef>

namespace mirel::scene {

namespace {

using Kind = SceneOperationPayloadKind;

// The name views a string literal, so it stays valid for the life of the program and may be handed
// out without copying.
struct KindName {
    Kind kind;
    std::string_view name;
};

// A new kind needs an enumerator, a raised count constant and an entry here at the same position.
// If the count is raised but the entry is forgotten, the last slot is zero-filled, holds the kind
// of value 0 at index 44 or later, and the check below stops the build.
constexpr std::array<KindName, kSceneOperationPayloadKindCount> kKindNames{{
    {Kind::setActiveCamera, "setActiveCamera"},
    {Kind::setCameraFocusBlurEnabled, "setCameraFocusBlurEnabled"},
    {Kind::setBackground, "setBackground"},
    {Kind::setEnvironment, "setEnvironment"},
    {Kind::setDirectionalLabels, "setDirectionalLabels"},
    {Kind::clearDirectionalLabels, "clearDirectionalLabels"},
    {Kind::resetDirectionalLabelPlacement, "resetDirectionalLabelPlacement"},
    {Kind::setDeviceAppearance, "setDeviceAppearance"},
    {Kind::importBackgroundMedia, "importBackgroundMedia"},
    {Kind::importEnvironmentImage, "importEnvironmentImage"},
    {Kind::importDeviceScreenMedia, "importDeviceScreenMedia"},
    {Kind::importBackgroundAudio, "importBackgroundAudio"},
    {Kind::updateBackgroundAudio, "updateBackgroundAudio"},
    {Kind::removeBackgroundAudio, "removeBackgroundAudio"},
    {Kind::addDevice, "addDevice"},
    {Kind::duplicateDevice, "duplicateDevice"},
    {Kind::replaceDevice, "replaceDevice"},
    {Kind::migrateResourceIdentities, "migrateResourceIdentities"},
    {Kind::removeDevice, "removeDevice"},
    {Kind::setDeviceTransform, "setDeviceTransform"},
    {Kind::setDeviceArticulation, "setDeviceArticulation"},
    {Kind::setDeviceColor, "setDeviceColor"},
    {Kind::setDeviceScreenPresentation, "setDeviceScreenPresentation"},
    {Kind::setDeviceTransforms, "setDeviceTransforms"},
    {Kind::setCanvas, "setCanvas"},
    {Kind::createCameraAnimationClip, "createCameraAnimationClip"},
    {Kind::createCameraAnimationClips, "createCameraAnimationClips"},
    {Kind::updateCameraAnimationEndpoint, "updateCameraAnimationEndpoint"},
    {Kind::updateCameraAnimationEndpoints, "updateCameraAnimationEndpoints"},
    {Kind::updateDirectionalLabelAnimationEndpoints, "updateDirectionalLabelAnimationEndpoints"},
    {Kind::moveCameraAnimationClip, "moveCameraAnimationClip"},
    {Kind::resizeCameraAnimationClip, "resizeCameraAnimationClip"},
    {Kind::replaceCameraAnimationClip, "replaceCameraAnimationClip"},
    {Kind::removeCameraAnimationClip, "removeCameraAnimationClip"},
    {Kind::createDeviceTransformAnimationClip, "createDeviceTransformAnimationClip"},
    {Kind::updateDeviceTransformAnimationClip, "updateDeviceTransformAnimationClip"},
    {Kind::removeDeviceTransformAnimationClip, "removeDeviceTransformAnimationClip"},
    {Kind::createDeviceArticulationAnimationClip, "createDeviceArticulationAnimationClip"},
    {Kind::updateDeviceArticulationAnimationClip, "updateDeviceArticulationAnimationClip"},
    {Kind::updateDeviceArticulationAnimationEndpoints,
     "updateDeviceArticulationAnimationEndpoints"},
    {Kind::removeDeviceArticulationAnimationClip, "removeDeviceArticulationAnimationClip"},
    {Kind::createDeviceScreenScrollAnimationClip, "createDeviceScreenScrollAnimationClip"},
    {Kind::updateDeviceScreenScrollAnimationClip, "updateDeviceScreenScrollAnimationClip"},
    {Kind::removeDeviceScreenScrollAnimationClip, "removeDeviceScreenScrollAnimationClip"},
    {Kind::setTimelineDuration, "setTimelineDuration"},
}};

// Swapping the entries of setBackground (2) and setEnvironment (3), for example, makes index 2
// hold value 3 and the result false.
constexpr bool kindTableFollowsDeclarationOrder() {
    for (std::size_t index = 0; index < kKindNames.size(); ++index) {
        if (static_cast<std::size_t>(kKindNames[index].kind) != index) {
            return false;
        }
    }
    return true;
}
// toString relies on this: with an entry out of place it would return another kind's name without
// any sign of failure.
static_assert(kindTableFollowsDeclarationOrder());

}  // namespace

const std::array<SceneOperationPayloadKind, kSceneOperationPayloadKindCount>&
allSceneOperationPayloadKinds() {
    // Built from the table on the first call, with the thread-safe initialization of a local
    // static. The returned reference stays valid for later callers.
    static const auto kinds = [] {
        std::array<SceneOperationPayloadKind, kSceneOperationPayloadKindCount> all{};
        for (std::size_t index = 0; index < all.size(); ++index) {
            all[index] = kKindNames[index].kind;
        }
        return all;
    }();
    return kinds;
}

std::string_view toString(SceneOperationPayloadKind kind) {
    // The value is used as the index as it stands, so kind must be a declared enumerator, 0 to 44.
    return kKindNames[static_cast<std::size_t>(kind)].name;
}

std::optional<SceneOperationPayloadKind> sceneOperationPayloadKindFromString(
    std::string_view text) {
    // A linear scan over 45 entries. Empty text, a different case or surrounding spaces match no
    // entry and give nullopt.
    for (const KindName& entry : kKindNames) {
        if (entry.name == text) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene
