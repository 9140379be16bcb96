/*
 * Creates a project for a device chosen from the catalog. The request's texts are checked first,
 * then the device is looked up, its resource installed if an installer is present, and its
 * creation seed loaded and compared with the device's articulations and screen slots. Variant and
 * color are resolved against the device's own lists, and only then is the project creator called.
 * The order matters: a refusal in any of these checks comes before the creator is reached.
 * Cancellation is polled between the stages, and errors raised after the request checks pass
 * through one common mapping.
 */
#include "Mirel/Dashboard/Creation/CreateProjectFromDeviceUseCase.h"

#include <map>

#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogContractValidator.h"
#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceProjectCreationSeedValidator.h"
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"
#include "Mirel/Repository/Creation/DeviceProjectCreating.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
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

// The field name becomes part of the message: "color" gives "The selected device color is
// unavailable."
Failure invalidChoice(const std::string& field) {
    return Failure(ProjectFailureCode::invalidDevice,
                   "The selected device " + field + " is unavailable.", true, true, std::nullopt,
                   "Reload the device catalog and choose again.");
}

const Failure& deviceUnavailable() {
    // Built once, on first use, and thread-safe as a local static. Throwing the returned reference
    // throws a copy, so the shared object stays as it is.
    static const Failure failure(ProjectFailureCode::deviceNotFound,
                                 "The selected device is not installed in this Mirel build.", true,
                                 true, std::nullopt,
                                 "Reload the device catalog and choose another device.");
    return failure;
}

const Failure& deviceCreationIntegrityFailure() {
    static const Failure failure(ProjectFailureCode::resourceIntegrityFailed,
                                 "The selected device resource could not be validated.", false,
                                 true, std::nullopt,
                                 "Reinstall Mirel or update to a valid application build.");
    return failure;
}

// Looks at the form of the identifier only; whether the catalog has such a choice is decided later
// in execute.
void validateChoiceID(const std::string& identifier, const std::string& field) {
    if (!DashboardCreationText::isUsableCatalogIdentifier(identifier)) {
        throw invalidChoice(field);
    }
}

bool inRange(double value, const catalog::DeviceArticulationSummary& articulation) {
    // A value that is not a number fails both comparisons.
    return value >= articulation.minimum && value <= articulation.maximum;
}

// Whether every articulation value and clip of the seed addresses an articulation of the device
// and stays within its range.
bool creationSeedMatches(const repository::DeviceProjectCreationSeed& seed,
                         const std::vector<catalog::DeviceArticulationSummary>& articulations) {
    // The pointers refer to elements of the caller's vector, which outlives this local map. If an
    // identifier occurs twice, emplace keeps the first entry.
    std::map<std::string, const catalog::DeviceArticulationSummary*> byID;
    for (const auto& articulation : articulations) {
        byID.emplace(articulation.id, &articulation);
    }
    // An unknown articulation is a mismatch, not something to skip.
    for (const auto& [articulationID, value] : seed.deviceArticulationValues) {
        const auto found = byID.find(articulationID);
        if (found == byID.end() || !inRange(value, *found->second)) {
            return false;
        }
    }
    for (const auto& clip : seed.deviceArticulationAnimations) {
        const auto found = byID.find(clip.articulationID);
        if (found == byID.end() || !inRange(clip.startValue, *found->second) ||
            !inRange(clip.endValue, *found->second)) {
            return false;
        }
        // Keyframes are checked besides the two end values because a clip can leave the range in
        // between: with limits 0 and 90, a clip from 10 to 80 with a keyframe at 120 is refused.
        if (clip.keyframes) {
            for (const auto& keyframe : *clip.keyframes) {
                if (!inRange(keyframe.value, *found->second)) {
                    return false;
                }
            }
        }
    }
    // A seed without articulation values and clips matches any device.
    return true;
}

}  // namespace

CreateProjectFromDeviceUseCase::CreateProjectFromDeviceUseCase(Collaborators collaborators)
    : collaborators_(collaborators) {}

CreateProjectFromDeviceResult CreateProjectFromDeviceUseCase::execute(
    const CreateProjectFromDeviceRequest& request, std::stop_token stop) const {
    // These request checks stand outside the try block, so their failures reach the caller without
    // going through the mapping at the end. The validated name, not the one in the request, is
    // what gets stored.
    const std::string name = scene::ProjectRequestValidator::validatedName(request.name);
    scene::ProjectRequestValidator::validateRequestID(request.requestID);
    validateChoiceID(request.deviceID, "device");
    if (request.variantID) {
        validateChoiceID(*request.variantID, "variant");
    }
    if (request.colorID) {
        validateChoiceID(*request.colorID, "color");
    }

    try {
        throwIfCancelled(stop);
        const std::optional<catalog::DeviceResourceSummary> summary =
            collaborators_.descriptorProvider.loadDeviceResource(request.deviceID, stop);
        if (!summary) {
            throw deviceUnavailable();
        }
        // The answer must be for the device that was asked for and must satisfy the catalog
        // contract, because its identifiers, articulations and choices are relied on from here on.
        if (summary->id != request.deviceID ||
            !catalog::DeviceCatalogContractValidator::isSafe(*summary)) {
            throw deviceCreationIntegrityFailure();
        }
        // The installer is optional; without one the flow goes straight on to the seed.
        // Installation comes before the seed is loaded and carries the request's own identifier.
        // Progress reports are ignored.
        if (collaborators_.resourceInstaller != nullptr) {
            throwIfCancelled(stop);
            collaborators_.resourceInstaller->installResource(
                scene::ResourceAccessAuthorizationRequest{
                    summary->id, scene::ResourceAccessKind::device,
                    scene::ResourceAccessOperation::createProject, request.requestID},
                [](const scene::ResourceInstallationProgress&) {}, stop);
            // A stop that arrives during installation is noticed here, before the seed is read.
            throwIfCancelled(stop);
        }
        const std::optional<repository::DeviceProjectCreationSeed> loadedSeed =
            collaborators_.creationSeedProvider.loadDeviceProjectCreationSeed(request.deviceID,
                                                                              stop);
        if (!loadedSeed) {
            throw deviceUnavailable();
        }
        // The steps below use this validated seed, never the loaded one.
        const repository::DeviceProjectCreationSeed seed =
            catalog::DeviceProjectCreationSeedValidator::validated(*loadedSeed);
        // The seed and the device summary come from separate providers, so a seed that is valid by
        // itself may still not fit this device.
        if (!creationSeedMatches(seed, summary->articulations)) {
            throw deviceCreationIntegrityFailure();
        }
        // A missing validator matters only when there are scroll clips to check; creation is then
        // refused instead of going ahead with unchecked screen slots.
        if (!seed.deviceScreenScrollAnimations.empty()) {
            if (collaborators_.screenCatalogValidator == nullptr) {
                throw deviceCreationIntegrityFailure();
            }
            for (const auto& clip : seed.deviceScreenScrollAnimations) {
                collaborators_.screenCatalogValidator->validateScreenSlot(clip.screenSlotID,
                                                                          summary->id, stop);
            }
        }
        throwIfCancelled(stop);

        std::optional<catalog::DeviceCatalogChoiceSummary> variant;
        // An explicit choice wins over the device's default variant. The default is looked up in
        // the variant list as well, so a default that is not listed there is refused just like an
        // unknown request. With neither a choice nor a default, the variant stays empty.
        std::optional<std::string> wantedVariant = request.variantID;
        if (!wantedVariant && summary->defaultVariant) {
            wantedVariant = summary->defaultVariant->id;
        }
        if (wantedVariant) {
            for (const auto& candidate : summary->variants) {
                if (candidate.id == *wantedVariant) {
                    variant = candidate;
                    break;
                }
            }
            if (!variant) {
                throw invalidChoice("variant");
            }
        }
        // There is no fallback for the color, unlike the variant: without a choice it stays unset
        // in both the stored project and the result.
        std::optional<catalog::DeviceCatalogChoiceSummary> color;
        if (request.colorID) {
            for (const auto& candidate : summary->colors) {
                if (candidate.id == *request.colorID) {
                    color = candidate;
                    break;
                }
            }
            if (!color) {
                throw invalidChoice("color");
            }
        }
        // The last poll before the creator is called, which receives the stop token itself.
        throwIfCancelled(stop);

        repository::CreateProjectFromDevicePersistenceRequest persistence;
        persistence.name = name;
        // The identifier of the device within the project is this fixed text; the catalog's
        // identifier goes into deviceID.
        persistence.device.id = "device_primary";
        persistence.device.deviceID = summary->id;
        if (variant) {
            persistence.device.variantID = variant->id;
        }
        if (color) {
            persistence.device.colorID = color->id;
        }
        persistence.device.transform = scene::SceneDeviceTransform::identity();
        persistence.creationSeed = seed;
        persistence.requestID = request.requestID;
        CreateProjectFromDeviceResult result;
        result.project = collaborators_.projectCreator.createProjectFromDevice(persistence, stop);
        // The project stores only the identifiers of the variant and color, while the result hands
        // back the full choices.
        result.device = {summary->id, summary->model, summary->manufacturer, variant, color};
        return result;
    } catch (...) {
        // Collaborators' failures pass through; only a cancellation is re-expressed, and an
        // error of no known kind (none is expected) is an integrity failure.
        DashboardCreationText::rethrowMapped(std::current_exception(), stop,
                                             deviceCreationIntegrityFailure(),
                                             /*convertsDomainFailures=*/true);
    }
}

}  // namespace mirel::dashboard
