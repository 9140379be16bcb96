/*
 * Copies one device instance inside a project transaction. The request is checked first, then the
 * source's catalog device is looked up and installed on demand, and only then does the transaction
 * start. Inside it the source is looked up again in the document being changed, so the earlier
 * lookup decides what to install but not what is copied. The intent built at the start feeds both
 * transaction callbacks and names the new instance in the result.
 */
#include "Mirel/Scene/Devices/UseCases/DuplicateSceneDeviceIntentUseCase.h"

#include <vector>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/LibraryProjectDocumentReading.h"

namespace mirel::scene {

JSONValue DuplicateSceneDeviceIntentUseCase::Intent::toJSON() const {
    JSONObject object{{"sourceInstanceID", JSONValue(sourceInstanceID)},
                      {"newInstanceID", JSONValue(newInstanceID)}};
    // Leaving the key out keeps a request without a transform distinct from one that spells out
    // the source's current transform, even though both may place the copy identically.
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    return object;
}

DuplicateSceneDeviceIntentUseCase::DuplicateSceneDeviceIntentUseCase(
    SceneMutationIntentTransacting& transactor, LibraryProjectDocumentReading& snapshotReader,
    const catalog::DeviceResourceDescribing& describeResources,
    ResourceAccessInstalling* resourceInstaller)
    : transactor_(transactor),
      snapshotReader_(snapshotReader),
      describeResources_(describeResources),
      resourceInstaller_(resourceInstaller) {}

std::string DuplicateSceneDeviceIntentUseCase::sourceDeviceID(
    const DuplicateSceneDeviceIntentRequest& request, const std::stop_token& stop) const {
    // The snapshot is read at whatever revision the project has: a repeated request must reach
    // the transaction, which replays it, and a stale one is refused there as a revision conflict.
    // Run again on a document the transaction met (under the project lock, which a read of the
    // project would wait for), the source is read from that document.
    std::string deviceID;
    if (const SceneMutationLanding::Capture* capture = SceneMutationLanding::capturing()) {
        deviceID = SceneDeviceIntentSupport::device(request.sourceInstanceID, capture->document())
                       .deviceID;
    } else {
        OpenLibraryProjectRequest open;
        open.projectID = request.projectID;
        const SceneDocument snapshot = snapshotReader_.readLibraryProjectDocument(open, stop);
        deviceID = SceneDeviceIntentSupport::device(request.sourceInstanceID, snapshot).deviceID;
    }
    // The device must be described by the catalog before its identifier is handed on, so an
    // unknown device fails here and no install is attempted for it.
    SceneDeviceCatalogLookup::requireDescribedDevice(describeResources_, deviceID, stop);
    return deviceID;
}

SceneDeviceMutationResult DuplicateSceneDeviceIntentUseCase::execute(
    const DuplicateSceneDeviceIntentRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    // Everything runs inside this wrapper, including the request checks and both lookups, so a
    // failure at any step goes through the same mapping; a step moved outside would bypass it.
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        // The new identifier depends on the request identifier alone: request "42" gives
        // "device_42" on every attempt, so a repeated request carries an equal intent.
        const Intent intent{request.sourceInstanceID,
                            SceneDeviceIntentSupport::newInstanceID(request.requestID),
                            request.transform};
        SceneDeviceIntentSupport::validateInstanceID(request.sourceInstanceID);

        // The source lookup is an argument, so it completes before the install begins, whether or
        // not there is an installer.
        SceneDeviceCatalogLookup::ensureInstalled(
            sourceDeviceID(request, stop), ResourceAccessKind::device,
            ResourceAccessOperation::duplicateDevice, request.requestID, resourceInstaller_, stop);
        // This check also covers the case of no installer, where the install step returns without
        // looking at the stop token.
        checkCancellation(stop);

        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor_, key, request.expectedRevision, request.author, intent,
            [&intent](const SceneDocument& current) {
                // The source may have moved or gone since the snapshot was read, so its transform
                // is taken from the current document.
                const SceneDeviceInstance source =
                    SceneDeviceIntentSupport::device(intent.sourceInstanceID, current);
                // With a requested transform T the copy gets T; with none, a source standing at S
                // gives a copy at S, exactly on top of it.
                return std::vector<SceneOperationPayload>{SceneOperationPayload::DuplicateDevice{
                    source.id, intent.newInstanceID, intent.transform.value_or(source.transform)}};
            },
            [&intent](const SceneDocument& committed,
                      const SceneMutationTransactionResult& transaction) {
                return result(transaction, committed, {intent.newInstanceID});
            },
            stop);
    });
}

}  // namespace mirel::scene
