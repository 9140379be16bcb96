/*
 * Builds the document of a new library project in memory and has it committed under the receipt of
 * its request. Both public entries gather what identifies the request into a JSON identity and
 * pass it, with a callback that builds the document, to createWhileLocked. That method holds the
 * request lock while it looks for an earlier result and, if there is none, builds, validates and
 * commits. The callbacks work in layers whose order matters: base document, seed sections,
 * devices, creation source, authored camera, then clips. Clips come last because they are applied
 * as operations on the scene already laid out.
 */
#include "Mirel/Repository/Creation/DeviceProjectCreator.h"

#include <optional>
#include <variant>
#include <vector>

#include "Mirel/Repository/Creation/ProjectCreationFailures.h"
#include "Mirel/Repository/Creation/ProjectCreationSupport.h"
#include "Mirel/Repository/Creation/StagedPackageCreator.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RequestReceiptStore.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::repository {

using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::SceneDocument;
using scene::SceneOperationPayload;
using Clock = std::chrono::system_clock;

namespace {

constexpr std::size_t kMaximumSceneResourceDevices = 5;
constexpr std::size_t kMaximumResourceIdentifierCharacters = 240;
constexpr std::size_t kMaximumResourceNameCharacters = 160;
// Needed beside the character limits because one character may span many code points. 240
// characters of 4 bytes make 960 bytes and fit; 240 of 5 bytes make 1,200 and are refused,
// although the character count is within its limit.
constexpr std::size_t kMaximumBoundedBytes = 1024;
// Followed by the clip's index to name its operation: request "r1" with two clips yields
// "r1.creation_seed.0" and "r1.creation_seed.1".
constexpr std::string_view kCreationSeedSuffix = ".creation_seed.";

// The document every new project starts from, before the catalog data is laid over it.
SceneDocument baseDocument(const std::string& projectID, const std::string& name,
                           Clock::time_point timestamp, const SceneDocument::Canvas& canvas) {
    SceneDocument document;
    document.schemaVersion = SceneDocument::SchemaVersion::current();
    document.projectID = projectID;
    document.revision = 0;
    document.metadata.name = name;
    document.metadata.createdAt = timestamp;
    document.metadata.updatedAt = timestamp;
    document.canvas = canvas;
    document.devices = {scene::SceneDeviceProjection::newProjectDefaultStorage()};
    document.environment = SceneDocument::defaultEnvironment();
    document.renderEffects = SceneDocument::defaultRenderEffects();
    document.extensionFields.set(
        std::string(scene::SceneDeviceProjection::kCollectionVersionKey),
        JSONValue::integer(scene::SceneDeviceProjection::kCurrentCollectionVersion));

    // Only the camera sections of the new-project default camera are taken over.
    const SceneDocument withCamera = scene::SceneCameraProjection::applying(
        scene::SceneCameraSettings::workspaceNewProjectDefault(), document);
    document.cameras = withCamera.cameras;
    document.activeCameraID = withCamera.activeCameraID;
    // Assigned a second time on purpose: the defaults set above are part of the document given to
    // the camera projection, and its version of the effects then takes their place.
    document.renderEffects = withCamera.renderEffects;
    return document;
}

// Each section is applied to the result of the one before, and an absent section leaves the base
// document's default. The seed's other fields are not handled here; callers apply those they use.
SceneDocument withSeedSections(const DeviceProjectCreationSeed& seed, SceneDocument document) {
    if (seed.background) {
        document = scene::SceneBackgroundProjection::applying(*seed.background, document);
    }
    if (seed.environment) {
        document = scene::SceneEnvironmentProjection::applying(*seed.environment, document);
    }
    if (seed.deviceAppearance) {
        document =
            scene::SceneDeviceAppearanceProjection::applying(*seed.deviceAppearance, document);
    }
    return document;
}

// The authored camera replaces every camera of the document.
SceneDocument withAuthoredCamera(const scene::SceneCameraSettings& camera, SceneDocument document) {
    // Cleared before projecting, so the default camera from baseDocument is not in the document
    // that the projection receives.
    document.cameras.clear();
    document.activeCameraID.reset();
    return scene::SceneCameraProjection::applying(camera, document);
}

// Applies the seed's clips, in order, each as an operation of its own that expects the base
// revision: the working document keeps revision 0 throughout.
SceneDocument withSeededClips(const std::vector<SceneOperationPayload>& payloads,
                              const std::string& requestID, Clock::time_point timestamp,
                              SceneDocument document) {
    const std::int64_t baseRevision = document.revision;
    // The index keeps the operation identifiers of one request distinct. With no payloads the
    // document comes back unchanged.
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        const scene::SceneOperation operation{
            requestID + std::string(kCreationSeedSuffix) + std::to_string(index), document.revision,
            scene::SceneOperationAuthor::human, timestamp, payloads[index]};
        document = scene::SceneReducer::applying(operation, document).document;
        // Must be reset before the next pass, which reads the document's revision as the one its
        // operation expects.
        document.revision = baseRevision;
    }
    return document;
}

// The duration is passed in rather than read from the seed, because a scene resource request
// brings its own canvas. If that canvas lasts 8 and the seed's lasts 5, the clips are created
// against 8.
std::vector<SceneOperationPayload> cameraClipPayloads(const DeviceProjectCreationSeed& seed,
                                                      double canvasDuration) {
    std::vector<SceneOperationPayload> payloads;
    for (const auto& clip : seed.cameraAnimations) {
        payloads.emplace_back(
            SceneOperationPayload::CreateCameraAnimationClip{clip, canvasDuration});
    }
    return payloads;
}

// Keeps the order of the list. The first device is the primary one, so the same devices in another
// order make a different identity.
JSONValue encodedDevices(const std::vector<scene::SceneDeviceInstance>& devices) {
    JSONArray encoded;
    for (const auto& device : devices) {
        encoded.push_back(device.toJSON());
    }
    return JSONValue(std::move(encoded));
}

}  // namespace

// Only references are kept, so the lock manager, receipt store and package creator must outlive
// this object.
DeviceProjectCreator::DeviceProjectCreator(const ProjectLockManager& locks,
                                           const RequestReceiptStore& receipts,
                                           const StagedPackageCreator& creator)
    : locks_(locks), receipts_(receipts), creator_(creator) {}

// The order of the checks matters: the byte cap limits how much text the later scans walk through,
// and characters are counted only once the text is known to be valid UTF-8.
bool DeviceProjectCreator::isBounded(std::string_view text, std::size_t maximumCharacters) {
    return !text.empty() && text.size() <= kMaximumBoundedBytes && support::isValidUTF8(text) &&
           support::graphemeClusterCount(text) <= maximumCharacters &&
           !support::containsControlOrFormatCharacter(text);
}

// A replay is decided by request identifier, kind and fingerprint, so `identity` must hold
// everything the caller wants to tell two requests apart by. The project identifier and timestamp
// stay out of it: they are new on each build, and a repeated request would otherwise never match
// its first fingerprint.
ProjectCreationResult DeviceProjectCreator::createWhileLocked(RequestKind kind,
                                                              const JSONValue& identity,
                                                              const std::string& requestID,
                                                              bool checksCancellationAfterBuilding,
                                                              const DocumentBuilder& build,
                                                              std::stop_token stop) const {
    std::optional<ProjectCreationResult> outcome;
    locks_.withRequestLock(requestID, stop, [&] {
        // The stop may have been requested while this call waited for the lock.
        support::throwIfCancelled(stop);
        const std::string fingerprint = RequestReceiptStore::fingerprint(kind, identity);
        if (auto replayed = receipts_.replayedResult(requestID, kind, fingerprint)) {
            // With the flag set, a cancelled request ends as cancelled even when an earlier result
            // was found. Without it, the found result is returned regardless.
            if (checksCancellationAfterBuilding) {
                support::throwIfCancelled(stop);
            }
            outcome = std::move(*replayed);
            return;
        }
        // Reached only when nothing was replayed, so a replay never draws a new project identifier
        // or time.
        const SceneDocument document =
            build(ProjectCreationSupport::newLibraryProjectID(), support::nowWholeSeconds());
        // Validated before the receipted creation starts, so a document that breaks the rules
        // throws before anything is committed.
        scene::SceneDocumentCodec().validate(
            document, scene::SceneDocumentCodec::IdentityContext::libraryProject);
        if (checksCancellationAfterBuilding) {
            support::throwIfCancelled(stop);
        }
        // The first callback describes the result, the second commits the package. The empty
        // braces passed to commit go with a document that brings no media files.
        outcome = receipts_.performReceiptedCreation(
            requestID, kind, fingerprint,
            [&] { return ProjectCreationSupport::createdProjectResult(document, requestID); },
            [&] { creator_.commit(document, {}, stop); });
    });
    // Each normal return from the callback above has set the outcome; failures leave as exceptions
    // and do not get here.
    return std::move(*outcome);
}

ProjectCreationResult DeviceProjectCreator::createProjectFromDevice(
    const CreateProjectFromDevicePersistenceRequest& request, std::stop_token stop) {
    try {
        // The identity takes the device and the seed as they were given, before they are merged
        // below. The name is not checked again here.
        JSONObject identity;
        identity.set("name", request.name);
        identity.set("device", request.device.toJSON());
        identity.set("creationSeed", request.creationSeed.toJSON());
        const DeviceProjectCreationSeed& seed = request.creationSeed;
        return createWhileLocked(
            RequestKind::createFromDevice, JSONValue(std::move(identity)), request.requestID, false,
            [&](const std::string& projectID, Clock::time_point timestamp) {
                // The request stays untouched; the seed is merged into a copy. Its transform
                // replaces the device's whole transform, while articulation values are overridden
                // one by one: device {hinge: 10, lid: 5} with seed {hinge: 90} gives {hinge: 90,
                // lid: 5}.
                scene::SceneDeviceInstance device = request.device;
                if (seed.primaryDeviceTransform) {
                    device.transform = *seed.primaryDeviceTransform;
                }
                for (const auto& [articulationID, value] : seed.deviceArticulationValues) {
                    device.articulationValues[articulationID] = value;
                }
                SceneDocument document =
                    baseDocument(projectID, request.name, timestamp, seed.canvas);
                document = withSeedSections(seed, std::move(document));
                document = scene::SceneDeviceProjection::applying({device}, document);
                document = scene::SceneProjectCreationSourceProjection::applying(
                    {scene::SceneProjectCreationSource::Device{device.deviceID}}, document);
                document = withAuthoredCamera(seed.authoredCamera, std::move(document));
                // From here on, the clips in the document are those the seed's operations create.
                document.animationClips.clear();
                std::vector<SceneOperationPayload> payloads =
                    cameraClipPayloads(seed, document.canvas.duration);
                // All kinds of clip share one list, so their indexes run on: one camera clip, two
                // articulation clips and one scroll clip become operations 0, 1 and 2, and 3.
                // Reordering these loops would change the operation identifiers.
                for (const auto& clip : seed.deviceArticulationAnimations) {
                    payloads.emplace_back(
                        SceneOperationPayload::CreateDeviceArticulationAnimationClip{
                            clip, document.canvas.duration});
                }
                for (const auto& clip : seed.deviceScreenScrollAnimations) {
                    payloads.emplace_back(
                        SceneOperationPayload::CreateDeviceScreenScrollAnimationClip{
                            clip, document.canvas.duration});
                }
                document =
                    withSeededClips(payloads, request.requestID, timestamp, std::move(document));
                // Set after the operations so that, whatever they did to these fields, a new
                // project starts at revision 0 with the update time equal to its creation
                // timestamp.
                document.revision = 0;
                document.metadata.updatedAt = timestamp;
                return document;
            },
            stop);
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

ProjectCreationResult DeviceProjectCreator::createProjectFromSceneResource(
    const CreateProjectFromSceneResourcePersistenceRequest& request, std::stop_token stop) {
    try {
        // Validation runs before the request lock is taken. The identity and the document are both
        // built from the values the validators return, so the fingerprint describes the same name,
        // canvas, devices and camera that are stored.
        const std::string name = scene::ProjectRequestValidator::validatedName(request.name);
        scene::ProjectRequestValidator::validateRequestID(request.requestID);
        const SceneDocument::Canvas canvas = scene::SceneCanvasValidator::validated(request.canvas);
        const std::vector<scene::SceneDeviceInstance> devices =
            scene::SceneDeviceValidator::validated(request.devices);
        const scene::SceneCameraSettings camera =
            scene::SceneCameraSettingsValidator::validated(request.authoredCamera);
        // Also guarantees that devices.front() exists in the builder below.
        if (devices.empty() || devices.size() > kMaximumSceneResourceDevices ||
            !isBounded(request.resourceID, kMaximumResourceIdentifierCharacters) ||
            !isBounded(request.resourceSource, kMaximumResourceIdentifierCharacters) ||
            !isBounded(request.resourceName, kMaximumResourceNameCharacters)) {
            throw ProjectCreationFailures::invalidSceneResource();
        }

        JSONObject identity;
        identity.set("name", name);
        identity.set("resourceID", request.resourceID);
        identity.set("resourceName", request.resourceName);
        identity.set("resourceSource", request.resourceSource);
        identity.set("canvas", canvas.toJSON());
        identity.set("devices", encodedDevices(devices));
        identity.set("authoredCamera", camera.toJSON());
        // The key is set only when there is a seed, so a request without one differs from a
        // request with a seed of few sections.
        if (request.creationSeed) {
            identity.set("creationSeed", request.creationSeed->toJSON());
        }
        return createWhileLocked(
            RequestKind::createFromSceneResource, JSONValue(std::move(identity)), request.requestID,
            true,
            [&](const std::string& projectID, Clock::time_point timestamp) {
                SceneDocument document = baseDocument(projectID, name, timestamp, canvas);
                // On this path the canvas and camera come from the request itself; the seed
                // supplies its background, environment and appearance here and its camera clips
                // further down.
                if (request.creationSeed) {
                    document = withSeedSections(*request.creationSeed, std::move(document));
                }
                document = scene::SceneDeviceProjection::applying(devices, document);
                document = scene::SceneProjectCreationSourceProjection::applying(
                    {scene::SceneProjectCreationSource::SceneResource{request.resourceID,
                                                                      devices.front().deviceID}},
                    document);
                document = withAuthoredCamera(camera, std::move(document));
                document.animationClips.clear();
                if (request.creationSeed) {
                    document = withSeededClips(
                        cameraClipPayloads(*request.creationSeed, document.canvas.duration),
                        request.requestID, timestamp, std::move(document));
                }
                document.revision = 0;
                document.metadata.updatedAt = timestamp;
                return document;
            },
            stop);
    } catch (...) {
        // Covers validation, locking, building and commit alike, so cancellation is mapped here
        // too.
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

}  // namespace mirel::repository
