/*
 * Checks a colour request, then commits it as a `SetDeviceColor` payload through the shared
 * executor. The checks run from cheap to costly: request fields, identifier rules, then the
 * catalog. Transactor and catalog are held by reference and must outlive the use case.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorUseCase.h"

#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

UpdateSceneDeviceColorUseCase::UpdateSceneDeviceColorUseCase(
    SceneMutationIntentTransacting& transactor,
    const catalog::SceneDeviceCatalogValidating& catalogValidator)
    : transactor_(transactor), catalogValidator_(catalogValidator) {}

SceneDeviceMutationResult UpdateSceneDeviceColorUseCase::execute(
    const UpdateSceneDeviceColorRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        // The identifiers pass the device rules through a throwaway instance.
        SceneDeviceInstance probe;
        probe.id = request.instanceID;
        probe.deviceID = request.expectedDeviceID;
        probe.colorID = request.colorID;
        // The returned instance is dropped: the payload below is built from the request, not from
        // the probe.
        SceneDeviceValidator::validated(probe);
        checkCancellation(stop);
        catalogValidator_.validateColor(request.colorID, request.expectedDeviceID, stop);
        // Notices a stop requested while the catalog was working, before the commit begins.
        checkCancellation(stop);
    });
    // The qualifier is needed: a bare `execute` would find this member function first.
    return SceneDeviceMutationExecutor::execute(
        request.projectID, request.expectedRevision, request.requestID, request.author,
        SceneOperationPayload::SetDeviceColor{request.instanceID, request.expectedDeviceID,
                                              request.colorID},
        {request.instanceID}, transactor_, std::move(stop));
}

}  // namespace mirel::scene
