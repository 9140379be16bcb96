/*
 * Replaces a project's scene layout with a composition from the resource catalog. execute() checks
 * the request, loads the composition, resolves its devices and, where an installer is given,
 * installs it, all before the transaction starts. The resolved data becomes an Intent, which
 * travels to the transactor as JSON along with two callbacks: one derives operations from the
 * document it is given, the other renders the committed outcome as JSON. That JSON is decoded
 * again for the return value, so the toJSON and fromJSON functions must agree on names and types.
 * Errors are brought into the project failure type at the end of execute().
 */
#include "Mirel/Catalog/Devices/UseCases/ApplyDeviceSceneResourceUseCase.h"

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/Records/DeviceSceneResourceJSON.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationLanding.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {
namespace {

using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

// Part of the transaction key next to the project and request IDs, so changing this text gives a
// repeated request a different key.
constexpr const char* kContract = "mirel.scene.resource.apply";

ProjectOperationFailure invalidResourceIDFailure() {
    return {Code::resourceUnavailable,
            "The scene resource identifier is invalid.",
            true,
            true,
            std::nullopt,
            "Choose a composition from the installed catalog."};
}
ProjectOperationFailure unavailableResourceFailure() {
    return {Code::resourceUnavailable,
            "The selected scene resource is not installed.",
            true,
            true,
            std::nullopt,
            "Reload the resource catalog and choose a composition."};
}
ProjectOperationFailure invalidCompositionFailure() {
    return {Code::invalidOperation,
            "Only a valid authored composition can replace the scene layout.",
            true,
            true,
            std::nullopt,
            "Choose an installed composition with an authored camera."};
}
// Also what execute() throws from its last handler, so an unexpected exception from a collaborator
// reaches the caller in this form.
ProjectOperationFailure integrityFailure() {
    return {Code::resourceIntegrityFailed,
            "The scene resource dependencies could not be validated.",
            false,
            true,
            std::nullopt,
            "Reinstall Mirel or update to a valid application build."};
}

// std::map iterates in sorted order, so equal maps set their members in the same sequence.
JSONValue numberMapJSON(const std::map<std::string, double>& values) {
    JSONObject object;
    for (const auto& [key, value] : values)
        object.set(key, value);
    return object;
}

std::map<std::string, double> readNumberMap(const JSONValue& value) {
    std::map<std::string, double> result;
    const scene::JSONRecordReader reader(value);
    // The loop takes the keys from the members and fetches the values through reader.number, which
    // leaves type checking to the reader. An empty object gives an empty map.
    for (const auto& [key, number] : reader.members())
        result[key] = reader.number(key);
    return result;
}

JSONValue deviceJSON(const AppliedSceneDevice& device) {
    JSONObject object{{"id", device.id},
                      {"deviceID", device.deviceID},
                      {"articulationValues", numberMapJSON(device.articulationValues)},
                      {"transform", device.transform.toJSON()}};
    // An absent variant or colour leaves its key out, and deviceFromJSON reads both with
    // optionalString to match.
    if (device.variantID)
        object.set("variantID", *device.variantID);
    if (device.colorID)
        object.set("colorID", *device.colorID);
    return object;
}

AppliedSceneDevice deviceFromJSON(const JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    // The values fill AppliedSceneDevice by position, so their order must follow its field
    // declarations. Swapping two strings such as id and deviceID would still compile.
    return {reader.string("id"),
            reader.string("deviceID"),
            reader.optionalString("variantID"),
            reader.optionalString("colorID"),
            readNumberMap(reader.value("articulationValues")),
            scene::SceneDeviceTransform::fromJSON(reader.value("transform"))};
}

}  // namespace

// The instance ID is a parameter because one resolved instance is used under different IDs: a
// provisional one while execute() validates, then the primary device's own ID or a generated one
// in operations().
scene::SceneDeviceInstance ApplyDeviceSceneResourceUseCase::ResolvedInstance::device(
    const std::string& instanceID) const {
    scene::SceneDeviceInstance instance;
    instance.id = instanceID;
    instance.deviceID = deviceID;
    instance.variantID = variantID;
    instance.colorID = colorID;
    instance.transform = transform;
    instance.articulationValues = articulationValues;
    return instance;
}

// Holds the resolved content to apply, without project, revision or request ID; execute() passes
// those to the transaction separately.
JSONValue ApplyDeviceSceneResourceUseCase::Intent::toJSON() const {
    scene::JSONArray resolved;
    for (const auto& instance : instances) {
        JSONObject object{{"deviceID", instance.deviceID},
                          {"transform", instance.transform.toJSON()},
                          {"articulationValues", numberMapJSON(instance.articulationValues)}};
        if (instance.variantID)
            object.set("variantID", *instance.variantID);
        if (instance.colorID)
            object.set("colorID", *instance.colorID);
        resolved.emplace_back(std::move(object));
    }
    return JSONObject{{"resourceID", resourceID},
                      {"resourceName", resourceName},
                      {"source", source},
                      {"instances", std::move(resolved)},
                      {"authoredCamera", authoredCamera.toJSON()}};
}

DeviceSceneResourceSummary ApplyDeviceSceneResourceUseCase::Intent::resultSummary() const {
    DeviceSceneResourceSummary summary;
    summary.id = resourceID;
    summary.name = resourceName;
    // Kind and hasAuthoredCamera can be constants because execute() refuses any other resource
    // before it builds an Intent.
    summary.kind = DeviceSceneResourceKind::composition;
    // One entry per instance, repeats included: a composition with two copies of the same device
    // lists its ID twice and has an instanceCount of 2.
    for (const auto& instance : instances)
        summary.deviceIDs.push_back(instance.deviceID);
    summary.instanceCount = static_cast<std::int64_t>(instances.size());
    summary.hasAuthoredCamera = true;
    summary.source = source;
    return summary;
}

ApplyDeviceSceneResourceResult ApplyDeviceSceneResourceResult::fromJSON(const JSONValue& value) {
    const scene::JSONRecordReader reader(value);
    ApplyDeviceSceneResourceResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.operationCount = reader.int64("operationCount");
    result.resource = DeviceSceneResourceJSON::summaryFromJSON(reader.value("resource"));
    for (const auto& device : reader.array("devices")) {
        result.devices.push_back(deviceFromJSON(device));
    }
    result.camera = scene::SceneCameraSettings::fromJSON(reader.value("camera"));
    const auto updatedAt = support::parseISO8601(reader.string("updatedAt"));
    // A date that cannot be parsed is reported as corrupted data with the path of its field, as a
    // decoding error and not as a default time.
    if (!updatedAt) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor("updatedAt"), "Malformed date.");
    }
    result.updatedAt = *updatedAt;
    return result;
}

JSONValue ApplyDeviceSceneResourceResult::toJSON() const {
    scene::JSONArray deviceList;
    for (const auto& device : devices)
        deviceList.push_back(deviceJSON(device));
    // The warnings array is always written empty, and fromJSON does not read it.
    return JSONObject{{"projectID", projectID},
                      {"previousRevision", scene::jsonInteger(previousRevision)},
                      {"revision", scene::jsonInteger(revision)},
                      {"requestID", requestID},
                      {"changed", changed},
                      {"operationCount", scene::jsonInteger(operationCount)},
                      {"resource", DeviceSceneResourceJSON::toJSON(resource)},
                      {"devices", std::move(deviceList)},
                      {"camera", camera.toJSON()},
                      {"updatedAt", support::formatISO8601(updatedAt)},
                      {"warnings", scene::JSONArray{}}};
}

// The collaborators are kept as references and must outlive this use case. The installer may be
// null, in which case execute() skips installation.
ApplyDeviceSceneResourceUseCase::ApplyDeviceSceneResourceUseCase(
    DeviceSceneResourceDescriptorProviding& provider,
    const DeviceResourceDescribing& describeDevices,
    const SceneDeviceCatalogValidating& catalogValidator,
    scene::SceneMutationIntentTransacting& transactor,
    scene::ResourceAccessInstalling* resourceInstaller)
    : provider_(provider),
      describeDevices_(describeDevices),
      catalogValidator_(catalogValidator),
      transactor_(transactor),
      resourceInstaller_(resourceInstaller) {}

std::string ApplyDeviceSceneResourceUseCase::uniqueInstanceID(const std::string& requestID,
                                                              std::size_t index,
                                                              std::set<std::string>& usedIDs) {
    // The index counts from zero and the name from one: request "r1" with index 1 gives
    // "device_r1_2". The name depends on nothing else unless it is taken, so the same request
    // produces the same IDs again.
    const auto candidate = "device_" + requestID + "_" + std::to_string(index + 1);
    if (usedIDs.insert(candidate).second)
        return candidate;
    // insert both tests and reserves a name. If "device_r1_2" is taken the next tries are
    // "device_r1_2_2" and "device_r1_2_3"; the set is finite, so a free one turns up.
    for (int suffix = 2;; ++suffix) {
        auto next = candidate + "_" + std::to_string(suffix);
        if (usedIDs.insert(next).second)
            return next;
    }
}

// The order of the list matters. For devices A, B, C, a two-instance composition and request "r1",
// it removes the clips, replaces A and sets its transform, removes B and C, adds "device_r1_2" and
// finally sets the camera.
std::vector<scene::SceneOperationPayload> ApplyDeviceSceneResourceUseCase::operations(
    const Intent& intent, const std::string& requestID, const scene::SceneDocument& document) {
    using Payload = scene::SceneOperationPayload;
    const auto devices = scene::SceneDeviceProjection::devices(document);
    // Both lists must have an entry, since the front of each is used below without another test.
    if (devices.empty() || intent.instances.empty())
        throw invalidCompositionFailure();
    const auto& primary = devices.front();
    std::vector<Payload> result;
    // The primary device keeps its ID through the replacement, so transform clips left behind
    // would still target it and move it away from the authored layout.
    for (const auto& clip :
         scene::SceneDeviceTransformAnimationProjection::clips(document, primary.id)) {
        result.push_back({Payload::RemoveDeviceTransformAnimationClip{clip.id, primary.id}});
    }
    // The active camera keeps its ID as well, so its old clips have to go for the authored view to
    // hold. Each removal names the camera its own clip targets.
    for (const auto& clip : scene::SceneCameraAnimationProjection::clips(document, std::nullopt)) {
        result.push_back({Payload::RemoveCameraAnimationClip{clip.id, clip.targetCameraID}});
    }
    // The first instance takes over the existing primary device in place, under the ID it already
    // has, instead of being added as a new one.
    result.push_back(
        {Payload::ReplaceDevice{primary.id, intent.instances.front().device(primary.id)}});
    result.push_back({Payload::SetDeviceTransform{primary.id, intent.instances.front().transform}});
    // Starts at 1 to spare the primary. These removals come before the additions, so the old
    // devices are gone when the new ones arrive.
    for (std::size_t index = 1; index < devices.size(); ++index) {
        result.push_back({Payload::RemoveDevice{devices[index].id}});
    }
    // Holding the primary's ID is enough: the other old devices are removed by earlier operations,
    // and each generated name is added to the set as it is handed out.
    std::set<std::string> used{primary.id};
    // Starts at 1 because instance 0 went into the primary device, so the first added device is
    // numbered 2.
    for (std::size_t index = 1; index < intent.instances.size(); ++index) {
        result.push_back({Payload::AddDevice{
            intent.instances[index].device(uniqueInstanceID(requestID, index, used))}});
    }
    auto camera = intent.authoredCamera;
    const auto current = scene::SceneCameraProjection::settings(document);
    // Identity stays with the project's current camera and the remaining settings come from the
    // composition. The validator runs after this swap and therefore sees the camera exactly as the
    // operation carries it.
    camera.id = current.id;
    camera.name = current.name;
    result.push_back(
        {Payload::SetActiveCamera{scene::SceneCameraSettingsValidator::validated(camera)}});
    return result;
}

ApplyDeviceSceneResourceResult ApplyDeviceSceneResourceUseCase::execute(
    const ApplyDeviceSceneResourceRequest& request, std::stop_token stop) const {
    try {
        scene::ProjectRequestValidator::validateProjectID(request.projectID);
        // A negative revision cannot match a stored one, so it is reported as a revision conflict
        // before anything is loaded.
        if (request.expectedRevision < 0) {
            throw ProjectOperationFailure(
                Code::revisionConflict, "The selected project revision is invalid.", true, true,
                std::nullopt, "Reload the Dashboard and choose the project again.");
        }
        scene::ProjectRequestValidator::validateRequestID(request.requestID);
        if (!DeviceCatalogValueValidator::isBoundedText(request.resourceID, 240)) {
            throw invalidResourceIDFailure();
        }
        support::throwIfCancelled(stop);
        const auto resource = provider_.loadDeviceSceneResource(request.resourceID, stop);
        if (!resource)
            throw unavailableResourceFailure();
        // The ID is compared again so that a provider's answer for another resource is not
        // applied. The camera test also makes the later dereference of authoredCamera valid.
        if (resource->id != request.resourceID ||
            resource->kind != DeviceSceneResourceKind::composition ||
            !DeviceSceneResourceContractValidator::isSafe(*resource) || !resource->authoredCamera) {
            throw invalidCompositionFailure();
        }

        // Asks once per device in order of first appearance: instances phone, laptop, phone give
        // the list phone, laptop.
        std::vector<std::string> ids;
        std::set<std::string> asked;
        for (const auto& instance : resource->instances) {
            if (asked.insert(instance.deviceID).second)
                ids.push_back(instance.deviceID);
        }
        const auto described = describeDevices_.execute({ids}, stop);
        std::map<std::string, DeviceResourceSummary> descriptions;
        // emplace keeps the first summary for an ID, so a repeated one leaves the map smaller than
        // the list. Asked for two devices and given phone twice, there are 2 resources but 1
        // description, and the check below fails.
        for (const auto& summary : described.resources)
            descriptions.emplace(summary.id, summary);
        if (!described.missingDeviceIDs.empty() || described.resources.size() != ids.size() ||
            descriptions.size() != ids.size()) {
            throw integrityFailure();
        }
        // Equal counts do not prove equal IDs: phone and tablet returned for phone and laptop pass
        // the size checks and are caught here.
        for (const auto& id : ids) {
            if (!descriptions.count(id))
                throw integrityFailure();
        }

        // While the transaction only reads back the operations on a newer revision (under the
        // project lock), the run before it has installed the resource already.
        if (resourceInstaller_ != nullptr && scene::SceneMutationLanding::capturing() == nullptr) {
            // The stop is looked at on both sides of the installation, so one that arrives while
            // it runs ends the call before the project is changed. Progress reports are dropped by
            // the empty callback.
            support::throwIfCancelled(stop);
            resourceInstaller_->installResource(
                {resource->id, scene::ResourceAccessKind::device,
                 scene::ResourceAccessOperation::applyResource, request.requestID},
                [](const scene::ResourceInstallationProgress&) {}, stop);
            support::throwIfCancelled(stop);
        }

        Intent intent{
            resource->id, resource->name, resource->source, {}, *resource->authoredCamera};
        for (std::size_t index = 0; index < resource->instances.size(); ++index) {
            support::throwIfCancelled(stop);
            const auto& instance = resource->instances[index];
            const auto found = descriptions.find(instance.deviceID);
            if (found == descriptions.end())
                throw integrityFailure();
            // Takes the catalog's default variant if there is one and leaves the colour unset,
            // since the composition's instances supply the transform and articulation values.
            ResolvedInstance resolved{
                instance.deviceID,
                found->second.defaultVariant ? std::optional(found->second.defaultVariant->id)
                                             : std::nullopt,
                std::nullopt, instance.transform, instance.articulationValues};
            // Validation needs a complete device, hence the provisional ID. It is not the final
            // one: the first instance ends up with the primary's ID. The checks run for all
            // instances before the transaction, so a bad one leaves the project untouched.
            const auto provisional = scene::SceneDeviceValidator::validated(
                resolved.device("device_" + request.requestID + "_" + std::to_string(index + 1)));
            catalogValidator_.validateCatalogIdentity(provisional, stop);
            intent.instances.push_back(std::move(resolved));
        }
        support::throwIfCancelled(stop);

        scene::SceneMutationIntentTransactionRequest transaction;
        // The request ID is in the key while the expected revision is passed apart from it, so a
        // repeat of the request against another revision still carries the same key.
        transaction.key = {request.projectID, kContract, 1, request.requestID};
        transaction.expectedRevision = request.expectedRevision;
        transaction.author = request.author;
        transaction.intent = intent.toJSON();
        // Both callbacks capture locals by reference, so they are valid just for the duration of
        // this call.
        const auto output = transactor_.transactSceneMutationIntent(
            transaction,
            [&](const scene::SceneDocument& document) {
                // Operations are worked out from the document the transactor supplies, so they
                // name the devices, clips and camera found there and not those of an earlier read.
                return operations(intent, request.requestID, document);
            },
            [&](const scene::SceneDocument& committed,
                const scene::SceneMutationTransactionResult& outcome) {
                ApplyDeviceSceneResourceResult result;
                result.projectID = outcome.projectID;
                result.previousRevision = outcome.previousRevision;
                result.revision = outcome.revision;
                result.requestID = outcome.requestID;
                result.changed = outcome.changed;
                result.operationCount = outcome.operationCount;
                result.updatedAt = outcome.updatedAt;
                result.resource = intent.resultSummary();
                // Devices are read from the committed document and not from the intent, because
                // the final instance IDs are first known there.
                for (const auto& device : scene::SceneDeviceProjection::devices(committed)) {
                    // Works on a copy: the result leaves out extension fields at all four levels
                    // of the transform, while the committed document keeps them.
                    auto transform = device.transform;
                    transform.extensionFields = {};
                    transform.position.extensionFields = {};
                    transform.rotation.extensionFields = {};
                    transform.scale.extensionFields = {};
                    result.devices.push_back({device.id, device.deviceID, device.variantID,
                                              device.colorID, device.articulationValues,
                                              transform});
                }
                result.camera = scene::SceneCameraProjection::settings(committed);
                return result.toJSON();
            },
            stop);
        // The result is decoded from what the transactor returned and not kept from the callback,
        // so the call does not depend on the callback having run.
        return ApplyDeviceSceneResourceResult::fromJSON(output);
    } catch (const scene::SceneDomainFailure& failure) {
        // An exception thrown inside a handler is not caught by its sibling handlers, so the
        // converted failure goes straight to the caller and cannot end up in the catch-all.
        throw ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        // Callers get a cancellation as a project failure too, so they need not handle the
        // internal stop exception.
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const ProjectOperationFailure&) {
        throw;
    } catch (const scene::SceneMutationLanding::Captured&) {
        // The transaction's own signal that it read the operations back: passed on unchanged.
        throw;
    } catch (...) {
        // Has to stay last. Whatever the handlers above do not name ends here and loses its own
        // message.
        throw integrityFailure();
    }
}

}  // namespace mirel::catalog
