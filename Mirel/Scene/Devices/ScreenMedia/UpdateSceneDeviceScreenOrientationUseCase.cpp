/*
 * Stores an orientation policy for one device screen slot together with the orientation that
 * follows from it. execute passes the target to SceneDeviceScreenUseCaseSupport::commit, whose
 * lambda reads the slot's current presentation, changes these two fields and returns the validated
 * whole as one operation.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationUseCase.h"

#include <vector>

#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenUseCaseSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateSceneDeviceScreenOrientationUseCase::UpdateSceneDeviceScreenOrientationUseCase(
    SceneMutationIntentTransacting& transactor,
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator)
    : transactor_(transactor), catalogValidator_(catalogValidator) {}

SceneDeviceMutationResult UpdateSceneDeviceScreenOrientationUseCase::execute(
    const UpdateSceneDeviceScreenOrientationRequest& request, std::stop_token stop) const {
    const SceneDeviceScreenTargetRequest target{
        request.projectID,  request.expectedRevision, request.requestID,   request.author,
        request.instanceID, request.expectedDeviceID, request.screenSlotID};
    // No expected media asset is given (std::nullopt), since the choice does not depend on which
    // media the slot shows.
    return SceneDeviceScreenUseCaseSupport::commit(
        target, kContractIdentifier, request, std::nullopt, catalogValidator_, transactor_,
        [&request](const SceneDocument& current) {
            const SceneDeviceInstance instance =
                SceneDeviceIntentSupport::device(request.instanceID, current);
            // A slot with no stored presentation is not an error: the change then starts from the
            // portrait default.
            const auto stored = instance.screenPresentations.find(request.screenSlotID);
            SceneDeviceScreenPresentation presentation =
                stored == instance.screenPresentations.end()
                    ? SceneDeviceScreenPresentation::portrait()
                    : stored->second;
            presentation.orientationPolicy = request.orientation;
            // Policy and orientation are separate fields, so both must change together; otherwise
            // a slot could be fixed to landscape and still hold portrait.
            switch (request.orientation) {
                case SceneDeviceScreenOrientationPolicy::portrait:
                    presentation.orientation = SceneDeviceScreenOrientation::portrait;
                    break;
                case SceneDeviceScreenOrientationPolicy::landscape:
                    presentation.orientation = SceneDeviceScreenOrientation::landscape;
                    break;
                // Automatic takes the orientation kept in automaticOrientation, or leaves the
                // present one if there is none. A slot fixed to landscape with
                // automaticOrientation portrait turns to portrait; without that value it stays
                // landscape.
                case SceneDeviceScreenOrientationPolicy::automatic:
                    presentation.orientation =
                        presentation.automaticOrientation.value_or(presentation.orientation);
                    break;
            }
            return SceneOperationPayload::SetDeviceScreenPresentation{
                request.instanceID, request.expectedDeviceID, request.screenSlotID,
                SceneDeviceScreenValidator::validated(presentation)};
        },
        stop);
}

}  // namespace mirel::scene
