/*
 * Looks up a screen slot's stored presentation and returns it only if the device and media are
 * still the ones the caller expects.
 */
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenUseCaseSupport.h"

#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"

namespace mirel::scene::SceneDeviceScreenUseCaseSupport {

std::optional<SceneDeviceScreenPresentation> presentationShowingMedia(
    const SceneDocument& document, const std::string& instanceID,
    const std::string& expectedDeviceID, const std::string& screenSlotID,
    const std::string& expectedMediaAssetID, bool requireVideo) {
    const SceneDeviceInstance instance = SceneDeviceIntentSupport::device(instanceID, document);
    const auto stored = instance.screenPresentations.find(screenSlotID);
    // The order matters: the slot must be found before its entry is read, and its media must exist
    // before the kind and asset are compared.
    if (instance.deviceID != expectedDeviceID || stored == instance.screenPresentations.end() ||
        !stored->second.media ||
        (requireVideo && stored->second.media->reference.kind != SceneBackgroundMediaKind::video) ||
        stored->second.media->reference.assetID != expectedMediaAssetID) {
        return std::nullopt;
    }
    // Returned as a copy, since the iterator points into the local instance.
    return stored->second;
}

}  // namespace mirel::scene::SceneDeviceScreenUseCaseSupport
