/*
 * Builds a project from a composition in stages that each must pass before the next. The execute
 * method validates the request text, loads the composition, checks it, has descriptions look up
 * its devices, runs the optional installer and then builds one scene device per placement. The map
 * from descriptions, keyed by device ID, supplies each placement's model, manufacturer and default
 * variant. The project creator is called once, as the last step that can fail on purpose, so an
 * earlier throw means it was never asked to create anything. Whatever is thrown on the way passes
 * through one outer catch.
 */
#include "Mirel/Dashboard/Creation/CreateProjectFromSceneResourceUseCase.h"

#include <algorithm>
#include <set>

#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"
#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Library/ResourceAccessAuthorizationRequest.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Library/ResourceInstallationResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

namespace mirel::dashboard {

namespace {

using Failure = scene::ProjectOperationFailure;
using ProjectFailureCode = scene::ProjectOperationFailure::Code;
using DashboardCreationText::throwIfCancelled;

// Inclusive limit: together with the empty check in execute, one to five placements pass and a
// sixth is refused.
constexpr std::size_t kMaximumInstances = 5;

// Built on first use and shared afterwards; a throw statement copies it, so handlers never touch
// the shared value.
const Failure& invalidResourceID() {
    static const Failure failure(ProjectFailureCode::resourceUnavailable,
                                 "The scene resource identifier is invalid.", true, true,
                                 std::nullopt, "Choose an installed composition.");
    return failure;
}

// For a well-formed identifier that the provider answers with nothing.
const Failure& unavailableResource() {
    static const Failure failure(
        ProjectFailureCode::resourceUnavailable, "The selected scene resource is not installed.",
        true, true, std::nullopt, "Reload the catalog and choose another composition.");
    return failure;
}

// Covers the kind check only; a composition without an authored camera is reported as an integrity
// failure instead.
const Failure& invalidComposition() {
    static const Failure failure(ProjectFailureCode::invalidOperation,
                                 "Only an authored composition can create this project.", true,
                                 true, std::nullopt,
                                 "Choose an installed composition with an authored camera.");
    return failure;
}

// Used wherever loaded data contradicts itself or the catalog, and also as the fallback given to
// rethrowMapped.
const Failure& sceneResourceIntegrityFailure() {
    static const Failure failure(ProjectFailureCode::resourceIntegrityFailed,
                                 "The scene resource dependencies could not be validated.", false,
                                 true, std::nullopt,
                                 "Reinstall Mirel or update to a valid application build.");
    return failure;
}

// Position 0 gives device_primary, position 1 gives device_2 and position 4 gives device_5, so
// device_1 never occurs. The result depends on the position alone, which keeps two placements of
// the same device apart.
std::string instanceID(std::size_t position) {
    return position == 0 ? std::string("device_primary") : "device_" + std::to_string(position + 1);
}

}  // namespace

// Copying the struct copies references and pointers, not the collaborators, so they must outlive
// this object.
CreateProjectFromSceneResourceUseCase::CreateProjectFromSceneResourceUseCase(
    Collaborators collaborators)
    : collaborators_(collaborators) {}

// Asks for each distinct device once and accepts the answer only if it covers exactly the devices
// asked for.
std::map<std::string, catalog::DeviceResourceSummary>
CreateProjectFromSceneResourceUseCase::descriptions(const catalog::DeviceSceneResource& resource,
                                                    std::stop_token stop) const {
    catalog::DescribeDeviceResourcesRequest request;
    // A composition that places one device twice yields a single ID here, in order of first
    // appearance. The size comparison below relies on this list having no duplicates.
    for (const auto& instance : resource.instances) {
        if (std::find(request.deviceIDs.begin(), request.deviceIDs.end(), instance.deviceID) ==
            request.deviceIDs.end()) {
            request.deviceIDs.push_back(instance.deviceID);
        }
    }
    const catalog::DescribeDeviceResourcesResult described =
        collaborators_.describeDevices.execute(request, stop);
    std::map<std::string, catalog::DeviceResourceSummary> byID;
    // For a repeated ID, emplace keeps the first summary; the repetition is caught by the checks
    // below.
    for (const auto& summary : described.resources) {
        byID.emplace(summary.id, summary);
    }
    const std::set<std::string> asked(request.deviceIDs.begin(), request.deviceIDs.end());
    std::set<std::string> answered;
    for (const auto& [id, summary] : byID) {
        answered.insert(id);
    }
    // Both comparisons are needed. Asked for a and b, the answer a, a has the right size but the
    // wrong set, while a, b, b has the right set but the wrong size.
    if (!described.missingDeviceIDs.empty() ||
        described.resources.size() != request.deviceIDs.size() || answered != asked) {
        throw sceneResourceIntegrityFailure();
    }
    return byID;
}

CreateProjectFromSceneResourceResult CreateProjectFromSceneResourceUseCase::execute(
    const CreateProjectFromSceneResourceRequest& request, std::stop_token stop) const {
    try {
        const std::string name = scene::ProjectRequestValidator::validatedName(request.name);
        scene::ProjectRequestValidator::validateRequestID(request.requestID);
        if (!DashboardCreationText::isUsableCatalogIdentifier(request.resourceID)) {
            throw invalidResourceID();
        }
        throwIfCancelled(stop);
        const std::optional<catalog::DeviceSceneResource> resource =
            collaborators_.provider.loadDeviceSceneResource(request.resourceID, stop);
        if (!resource) {
            throw unavailableResource();
        }
        // The loaded ID is used below for installing and persisting, so it must be the one
        // requested.
        if (resource->id != request.resourceID) {
            throw sceneResourceIntegrityFailure();
        }
        // Tested before the contract so that a wrong kind gets its own message rather than the
        // integrity failure.
        if (resource->kind != catalog::DeviceSceneResourceKind::composition) {
            throw invalidComposition();
        }
        // The camera test also protects the dereference below, and it applies even when a creation
        // seed supplies the camera.
        if (!catalog::DeviceSceneResourceContractValidator::isSafe(*resource) ||
            resource->instances.empty() || resource->instances.size() > kMaximumInstances ||
            !resource->authoredCamera) {
            throw sceneResourceIntegrityFailure();
        }
        // The seed's camera takes precedence over the resource's own. Validating it here stops a
        // bad camera before anything is installed.
        const scene::SceneCameraSettings camera = scene::SceneCameraSettingsValidator::validated(
            resource->creationSeed ? resource->creationSeed->authoredCamera
                                   : *resource->authoredCamera);
        const std::map<std::string, catalog::DeviceResourceSummary> summaries =
            descriptions(*resource, stop);
        // A null installer skips this step. The token is checked again afterwards because the
        // installer may return normally although a stop was requested meanwhile.
        if (collaborators_.resourceInstaller != nullptr) {
            throwIfCancelled(stop);
            collaborators_.resourceInstaller->installResource(
                scene::ResourceAccessAuthorizationRequest{
                    resource->id, scene::ResourceAccessKind::device,
                    scene::ResourceAccessOperation::createProject, request.requestID},
                [](const scene::ResourceInstallationProgress&) {}, stop);
            throwIfCancelled(stop);
        }

        std::vector<scene::SceneDeviceInstance> devices;
        std::vector<ResolvedProjectSceneResourceDevice> resolved;
        for (std::size_t position = 0; position < resource->instances.size(); ++position) {
            throwIfCancelled(stop);
            const catalog::DeviceSceneResourceInstance& placement = resource->instances[position];
            const auto summary = summaries.find(placement.deviceID);
            if (summary == summaries.end()) {
                throw sceneResourceIntegrityFailure();
            }
            scene::SceneDeviceInstance instance;
            instance.id = instanceID(position);
            instance.deviceID = placement.deviceID;
            // Without a default variant, variantID keeps its initial value.
            if (summary->second.defaultVariant) {
                instance.variantID = summary->second.defaultVariant->id;
            }
            instance.transform = placement.transform;
            instance.articulationValues = placement.articulationValues;
            // The validated result replaces the draft, so the summary record and the persisted
            // device below carry the same values.
            instance = scene::SceneDeviceValidator::validated(instance);
            try {
                collaborators_.catalogValidator.validateCatalogIdentity(instance, stop);
            } catch (const Failure& failure) {
                // Cancellation must keep its own code; other failures of this type become the
                // integrity failure, and exceptions of other types go on to the outer catch.
                if (failure.code == ProjectFailureCode::cancelled) {
                    throw;
                }
                throw sceneResourceIntegrityFailure();
            }
            // Has to precede the move below, which empties the instance it reads from.
            resolved.push_back({instance.id, instance.deviceID, summary->second.model,
                                summary->second.manufacturer, summary->second.defaultVariant,
                                std::nullopt, instance.transform, instance.articulationValues});
            devices.push_back(std::move(instance));
        }
        // The list overload runs once each entry has passed on its own, and its result is what
        // gets persisted.
        devices = scene::SceneDeviceValidator::validated(devices);
        throwIfCancelled(stop);

        repository::CreateProjectFromSceneResourcePersistenceRequest persistence;
        persistence.name = name;
        persistence.resourceID = resource->id;
        persistence.resourceName = resource->name;
        persistence.resourceSource = resource->source;
        // Follows the same choice as the camera: with a seed both come from it, without one
        // neither does.
        persistence.canvas = resource->creationSeed
                                 ? resource->creationSeed->canvas
                                 : scene::SceneDocument::Canvas::workspaceDefault();
        persistence.devices = std::move(devices);
        persistence.authoredCamera = camera;
        persistence.creationSeed = resource->creationSeed;
        persistence.requestID = request.requestID;
        CreateProjectFromSceneResourceResult result;
        result.project =
            collaborators_.projectCreator.createProjectFromSceneResource(persistence, stop);
        result.resource = resource->summary();
        result.devices = std::move(resolved);
        return result;
    } catch (...) {
        // This call must not return, since the function has no result to give after it.
        DashboardCreationText::rethrowMapped(std::current_exception(), stop,
                                             sceneResourceIntegrityFailure(),
                                             /*convertsDomainFailures=*/true);
    }
}

}  // namespace mirel::dashboard
