/*
 * Adds one catalog device to the scene and, when a layout is asked for, may rearrange the devices
 * already there in the same transaction. execute resolves the selection into an Intent and
 * validates a candidate device first. The transaction lambda then decides the position from the
 * current document, since the last device and the arrangement are known only there. followsLayout
 * decides whether the layout may move the existing devices; if not, the new device is added alone.
 */
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentUseCase.h"

#include <cmath>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::scene {

namespace {

// Whether the layout places one more device among `devices` without moving any the person placed
// by hand: a single device, or devices standing where the layout puts them.
bool followsLayout(const std::vector<SceneDeviceInstance>& devices,
                   const SceneDeviceLayoutSettings& layout) {
    // The extra one counts the device about to be added, so a scene already at the limit is
    // refused. An empty scene has nothing to arrange, and its first device is added alone.
    if (devices.empty() || devices.size() + 1 > SceneDeviceLayoutResolver::kMaximumParticipants) {
        return false;
    }
    // A lone device counts as following any layout, so adding a second one may move it.
    if (devices.size() == 1) {
        return true;
    }
    std::vector<SceneDeviceLayoutParticipant> participants;
    participants.reserve(devices.size());
    for (const SceneDeviceInstance& device : devices) {
        participants.push_back({device.id, device.transform});
    }
    std::vector<SceneDeviceTransformUpdate> laidOut;
    try {
        // Lays out the existing devices without the new one, to see where they would stand now.
        // The loop below pairs results by index, so updates must come back in the order of the
        // participants.
        laidOut = SceneDeviceLayoutResolver::updates(participants, layout);
    } catch (const SceneDomainFailure&) {
        return false;  // devices the layout cannot place stay as they are
    }
    constexpr double kTolerance = 1e-6;
    for (std::size_t index = 0; index < devices.size(); ++index) {
        const SceneDevicePosition& at = devices[index].transform.position;
        const SceneDevicePosition& placed = laidOut[index].transform.position;
        // Each axis is compared on its own: a shift of 0.0000005 still counts as in place, one of
        // 0.000002 does not.
        if (std::abs(at.x - placed.x) > kTolerance || std::abs(at.y - placed.y) > kTolerance ||
            std::abs(at.z - placed.z) > kTolerance) {
            return false;
        }
        // A turn the person gave a device counts as placing it by hand (q and -q turn alike).
        const SceneDeviceQuaternion& turned = devices[index].transform.rotation;
        const SceneDeviceQuaternion& laid = laidOut[index].transform.rotation;
        const double dot =
            turned.x * laid.x + turned.y * laid.y + turned.z * laid.z + turned.w * laid.w;
        const double norms = std::sqrt(turned.squaredNorm() * laid.squaredNorm());
        // Dividing out the lengths lets unnormalised quaternions compare by direction. For unit
        // ones, q and -q give a dot of -1 and a difference of 0, so they match; a turn of 0.2
        // degrees gives about 0.0000015 and does not. Written as !(norms > 0), the test also
        // rejects NaN.
        if (!(norms > 0) || norms - std::abs(dot) > kTolerance * norms) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Leaves out an unset transform or layout, so the two ways of placing a device stay
// distinguishable in the JSON.
JSONValue AddSceneDeviceIntentUseCase::Intent::toJSON() const {
    JSONObject object{{"selection", selection.toJSON()}};
    if (transform) {
        object.set("transform", transform->toJSON());
    }
    if (layout) {
        object.set("layout", layout->toJSON());
    }
    return object;
}

SceneDeviceMutationResult AddSceneDeviceIntentUseCase::execute(
    const AddSceneDeviceIntentRequest& request, std::stop_token stop) const {
    using namespace SceneDeviceMutationExecutor;
    return mappingFailures([&] {
        validateRequest(request.projectID, request.expectedRevision, request.requestID);
        // Made from the request ID before the transaction, so that the candidate, the operation
        // and the result all name the same instance.
        const std::string instanceID = SceneDeviceIntentSupport::newInstanceID(request.requestID);

        // An explicit transform wins: the layout is dropped here, and the code below need not
        // weigh one against the other.
        const Intent intent{
            installedSelection(request.deviceID, request.variantID, request.colorID,
                               ResourceAccessOperation::addDevice, request.requestID, stop),
            request.transform, request.transform ? std::nullopt : request.layout};
        if (intent.layout && !SceneDeviceLayoutResolver::hasOnlyFiniteNumbers(*intent.layout)) {
            throw SceneDeviceLayoutResolver::invalidParametersFailure();
        }

        // The final position is not known yet, so identity stands in for it when the request has
        // no transform.
        validateCandidate(
            intent.selection.device(instanceID,
                                    request.transform.value_or(SceneDeviceTransform::identity())),
            stop);

        const SceneMutationTransactionKey key{request.projectID, kContractIdentifier,
                                              SceneMutationContract::kContractMajor,
                                              request.requestID};
        return transactSceneMutation<SceneDeviceMutationResult>(
            transactor_, key, request.expectedRevision, request.author, intent,
            [&intent, &instanceID](const SceneDocument& current) {
                // Order of choice: the requested transform, then that of the last device, then
                // identity for an empty scene.
                SceneDeviceTransform transform = SceneDeviceTransform::identity();
                const auto devices = SceneDeviceProjection::sharedDevices(current);
                if (intent.transform) {
                    transform = *intent.transform;
                } else if (!devices->empty()) {
                    transform = devices->back().transform;
                }
                if (!intent.layout || !followsLayout(*devices, *intent.layout)) {
                    return std::vector<SceneOperationPayload>{
                        SceneOperationPayload::AddDevice{SceneDeviceValidator::validated(
                            intent.selection.device(instanceID, transform))}};
                }
                // The layout places the devices there are and the new one after them.
                std::vector<SceneDeviceLayoutParticipant> participants;
                participants.reserve(devices->size() + 1);
                for (const SceneDeviceInstance& device : *devices) {
                    participants.push_back({device.id, device.transform});
                }
                // The new device must come last, because its update is taken from the back of the
                // list below.
                participants.push_back({instanceID, transform});
                std::vector<SceneDeviceTransformUpdate> updates =
                    SceneDeviceLayoutResolver::updates(participants, *intent.layout);
                // Copied before pop_back removes it. With devices A and B and a new C, the updates
                // are A, B, C: C's transform goes into AddDevice, and only A and B remain for
                // SetDeviceTransforms.
                const SceneDeviceTransform placed = updates.back().transform;
                updates.pop_back();
                return std::vector<SceneOperationPayload>{
                    SceneOperationPayload::AddDevice{SceneDeviceValidator::validated(
                        intent.selection.device(instanceID, placed))},
                    SceneOperationPayload::SetDeviceTransforms{std::move(updates)}};
            },
            [&instanceID](const SceneDocument& committed,
                          const SceneMutationTransactionResult& transaction) {
                return result(transaction, committed, {instanceID});
            },
            stop);
    });
}

}  // namespace mirel::scene
