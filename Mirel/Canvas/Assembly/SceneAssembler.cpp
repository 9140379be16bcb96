/*
 * Builds an engine scene from a document and then moves it to requested times. The constructor
 * sets up camera, environment, background and devices, composes the still screens and ends by
 * posing at time 0; later calls to pose() re-evaluate the document's timelines and push the
 * results into the nodes kept from construction. Still pictures stay decoded between poses and are
 * recomposed only when their scroll progress changes, while video screens are merely recorded.
 * Cancellation and assembly failures leave as exceptions.
 */
#include "Mirel/Canvas/Assembly/SceneAssembler.h"

#include <algorithm>
#include <utility>

#include "Mirel/Canvas/Assembly/BackgroundInstalling.h"
#include "Mirel/Canvas/Assembly/CanvasDocumentUnitScale.h"
#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"
#include "Mirel/Canvas/Assembly/DeviceScreenAssetURLResolver.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Assembly/EnvironmentInstalling.h"
#include "Mirel/Canvas/Assembly/SceneAssemblyFailure.h"
#include "Mirel/Canvas/Assembly/ScreenImageReader.h"
#include "Mirel/Canvas/Assembly/ScreenMediaComposing.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Camera/CameraConfigurator.h"
#include "Mirel/Canvas/Devices/BundledDeviceAssetLoader.h"
#include "Mirel/Canvas/Devices/DeviceAppearanceState.h"
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::canvas {

namespace {

using ProgressByInstance = std::map<std::string, std::map<std::string, double>>;

// Maps instance id to screen slot id to vertical progress. A device or slot missing here has no
// scroll value at all, which callers keep distinct from a progress of 0. If two evaluations name
// one instance, emplace keeps the first.
ProgressByInstance screenScroll(const scene::SceneDocument& document, double timeSeconds) {
    ProgressByInstance progress;
    for (auto& evaluation :
         scene::SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, timeSeconds)) {
        progress.emplace(evaluation.targetInstanceID,
                         std::move(evaluation.verticalProgressByScreenSlotID));
    }
    return progress;
}

// Also true when there are no slots, since all_of holds for an empty range.
bool labelsAreEmpty(const scene::SceneDirectionalLabelSettings& settings) {
    return std::all_of(settings.slots.begin(), settings.slots.end(),
                       [](const auto& entry) { return entry.text.empty(); });
}

}  // namespace

// A still image shown on one screen surface, kept decoded so a scroll change recomposes it
// without reading the file again.
struct SceneAssembler::ImageScreen {
    std::string instanceID;
    std::string surfaceID;
    scene::SceneDeviceScreenPresentation presentation;
    ScreenRasterSize rasterSize;
    engine::ImageData source;
    // Borrowed from the DeviceParts of the same instance, which must outlive this entry.
    DeviceScreenInstallation* installation = nullptr;
    // Empty is a real state, meaning composed without a scroll value, so it cannot also stand for
    // not yet composed; isComposed tells the two apart.
    std::optional<double> composedProgress;
    bool isComposed = false;
};

// What must stay alive beside a device's nodes. The nodes themselves belong to the scene, while
// these objects keep acting on them, so they are held here for as long as the assembler poses the
// device.
struct SceneAssembler::DeviceParts {
    std::unique_ptr<DeviceScreenInstallation> installation;
    std::unique_ptr<DeviceArticulationState> articulation;
};

// The order matters: devices must be registered before their appearance is applied, all stills
// must be collected before they are composed, and the label device must be chosen before pose()
// synchronizes labels. An exception from any step means no assembler comes into being.
SceneAssembler::SceneAssembler(scene::SceneDocument document, std::filesystem::path projectURL,
                               SceneAssemblyServices services, int canvasWidth, int canvasHeight,
                               std::stop_token stop)
    : document_(std::move(document)),
      projectURL_(std::move(projectURL)),
      services_(services),
      scene_(std::make_unique<engine::Scene>()),
      labelController_(std::make_unique<WorkspaceSceneLabelController>()) {
    // The resolver is the one service checked as mandatory; environment, background and screen
    // media may each be null, and their work is then skipped.
    if (services_.modelResolver == nullptr) {
        throw std::invalid_argument("The scene assembler needs a device model resolver.");
    }
    auto camera = engine::Node::make(kCameraNodeName);
    camera->camera.emplace();
    // The scene owns the node from here on; cameraNode_ only refers to it, and pose() writes the
    // evaluated camera into it.
    cameraNode_ = &scene_->root().addChild(std::move(camera));
    scene_->setPointOfView(cameraNode_);

    if (services_.environment != nullptr) {
        services_.environment->installEnvironment(*scene_, document_, projectURL_, stop);
    }
    if (services_.background != nullptr) {
        services_.background->installBackground(*scene_, document_, projectURL_, canvasWidth,
                                                canvasHeight, stop);
    }

    // Devices, appearance and asset records are projected once here. Later poses evaluate
    // timelines but do not add or remove devices.
    const auto devices = scene::SceneDeviceProjection::devices(document_);
    const auto appearance = scene::SceneDeviceAppearanceProjection::settings(document_);
    std::map<std::string, scene::SceneBackgroundAssetRecord> records;
    for (auto& record : scene::SceneBackgroundAssetProjection::validatedRecords(document_)) {
        // Should two records share an id, the first one stays.
        records.emplace(record.id, std::move(record));
    }
    devicesNode_ = &scene_->root().addChild(engine::Node::make(kDevicesNodeName));
    for (const auto& instance : devices) {
        support::throwIfCancelled(stop);
        addDevice(instance, records, stop);
        // at() finds the node because addDevice() registers it before returning. Appearance goes
        // on after the device's own transform and colour.
        DeviceAppearanceState(*deviceNodesByInstanceID_.at(instance.id)).apply(appearance);
    }
    // Composes every still unconditionally at the progress for time 0. The pose(0) below then
    // finds the same progress and skips them.
    composeImageScreens(screenScroll(document_, 0), false, stop);
    // Labels are attached to the first device in projection order; with no devices the pointer
    // stays null and synchronizeLabels() handles that case.
    if (!devicesNode_->children().empty()) {
        labelDeviceNode_ = devicesNode_->children().front().get();
    }
    labels_ = scene::SceneDirectionalLabelProjection::settings(document_);
    pose(0, stop);
}

// Defaulted here rather than in the header because destroying the members needs ImageScreen and
// DeviceParts to be complete types.
SceneAssembler::~SceneAssembler() = default;

// Gives null for an unknown instance. The result is still owned by the assembler and must not be
// kept beyond it.
DeviceScreenInstallation* SceneAssembler::screenInstallation(const std::string& instanceID) const {
    const auto parts = devicePartsByInstanceID_.find(instanceID);
    return parts == devicePartsByInstanceID_.end() ? nullptr : parts->second->installation.get();
}

DeviceArticulationState* SceneAssembler::articulationState(const std::string& instanceID) const {
    const auto parts = devicePartsByInstanceID_.find(instanceID);
    return parts == devicePartsByInstanceID_.end() ? nullptr : parts->second->articulation.get();
}

// Checks the instance against its catalog descriptor before loading the model, then builds the
// device subtree detached from the scene. The node and its parts are registered only at the end,
// once every screen has been accepted, so a mismatch throws before the device enters the scene.
void SceneAssembler::addDevice(
    const scene::SceneDeviceInstance& instance,
    const std::map<std::string, scene::SceneBackgroundAssetRecord>& records, std::stop_token stop) {
    const auto descriptor = services_.modelResolver->resolveModel(instance.deviceID, stop);
    const auto mismatch = [&](const std::string& why) {
        return SceneAssemblyFailure(SceneAssemblyFailure::Kind::deviceResource,
                                    "Device " + instance.id + ": " + why);
    };
    if (descriptor.deviceID != instance.deviceID) {
        throw mismatch("the catalog answered another device");
    }
    // An instance without a variant accepts whatever the descriptor offers; one that names a
    // variant must match the default, as no other is looked up. The model asset check below
    // follows the same pattern.
    if (instance.variantID && descriptor.defaultVariantID != instance.variantID) {
        throw mismatch("the variant is not the model's");
    }
    if (instance.modelAssetID && descriptor.modelAssetID != instance.modelAssetID) {
        throw mismatch("the model asset is not the catalog's");
    }
    std::optional<catalog::ValidatedBundledDeviceColor> color;
    if (instance.colorID) {
        const auto& supported = descriptor.supportedColorIDs;
        const auto found =
            std::find_if(descriptor.colors.begin(), descriptor.colors.end(),
                         [&](const auto& each) { return each.id == *instance.colorID; });
        // The colour must be both listed as supported and defined among the descriptor's colours.
        // An id found in only one of the two lists is rejected, and the second test also guards
        // the dereference of found.
        if (std::find(supported.begin(), supported.end(), *instance.colorID) == supported.end() ||
            found == descriptor.colors.end()) {
            throw mismatch("the colour is not offered by the model");
        }
        color = *found;
    }

    auto model = BundledDeviceAssetLoader::loadDevice(descriptor, stop);
    // Taken before the pointer is moved into the installation. Moving a unique_ptr leaves the node
    // where it is, so the articulation state can still be built on this reference.
    engine::Node& asset = *model;
    auto parts = std::make_unique<DeviceParts>();
    parts->installation = std::make_unique<DeviceScreenInstallation>(std::move(model), descriptor);
    parts->articulation =
        std::make_unique<DeviceArticulationState>(asset, descriptor.articulations);
    parts->articulation->apply(instance.articulationValues);

    auto deviceNode = engine::Node::make(kDeviceNodeNamePrefix + instance.id);
    // The installation gives up ownership but keeps referring to this node, so turning the body
    // and installing pictures go on working after the hand-over.
    deviceNode->addChild(parts->installation->takePresentationRoot());
    DeviceNodeConfigurator::applyTransform(instance.transform, kCanvasDocumentUnitScale,
                                           *deviceNode);
    DeviceNodeConfigurator::applyColor(color, *deviceNode);

    DeviceScreenInstallation& installation = *parts->installation;
    installation.applyBodyOrientation(instance);
    for (const auto& surface : installation.surfaces()) {
        const auto presentation = installation.presentation(surface.id, instance);
        // A surface without media is left alone and keeps the contents its model came with.
        if (!presentation.media) {
            continue;
        }
        const ScreenSurfaceBinding* binding = installation.binding(surface.id);
        // An unbound screen matters only once media is assigned to it, so a model with an unusable
        // surface still loads when that surface is empty.
        if (binding == nullptr || !binding->isBound()) {
            throw mismatch("the model cannot show media on screen " + surface.id);
        }
        const auto file =
            DeviceScreenAssetURLResolver::url(*presentation.media, projectURL_, records);
        if (!file) {
            throw mismatch("the media of screen " + surface.id +
                           " is not a screen asset of the "
                           "project");
        }
        // Only the file and presentation are recorded for a video; no frame is read. This comes
        // before the composer check, so videos are listed even when screenMedia is null.
        if (presentation.media->reference.kind == scene::SceneBackgroundMediaKind::video) {
            videoScreens_.push_back({instance.id, surface.id, presentation, *file});
            continue;
        }
        // Skipping stills here keeps imageScreens_ empty without a composer, which is what lets
        // composeImageScreens() dereference screenMedia without a check.
        if (services_.screenMedia == nullptr) {
            continue;
        }
        ImageScreen screen;
        screen.instanceID = instance.id;
        screen.surfaceID = surface.id;
        screen.presentation = presentation;
        // Fixed once per screen, since neither the orientation nor the limit changes between
        // poses. Each recomposition reuses this size.
        screen.rasterSize = DeviceScreenRasterizer::rasterSize(surface, presentation.orientation,
                                                               services_.screenLongEdgeLimit);
        screen.source = ScreenImageReader::read(*file, projectURL_, stop);
        // Points at the object on the heap, so it stays valid when the owning parts are moved into
        // the map below.
        screen.installation = &installation;
        imageScreens_.push_back(std::move(screen));
    }

    engine::Node& added = devicesNode_->addChild(std::move(deviceNode));
    deviceNodesByInstanceID_[instance.id] = &added;
    devicePartsByInstanceID_[instance.id] = std::move(parts);
}

// Brings the stills to the given scroll progress. With onlyChanged, a screen already composed at
// an equal value is skipped; without it every screen is redone. Cancellation is checked per
// screen, so a stop can leave earlier screens updated and later ones showing their previous
// picture.
void SceneAssembler::composeImageScreens(const ProgressByInstance& progress, bool onlyChanged,
                                         std::stop_token stop) {
    for (auto& screen : imageScreens_) {
        std::optional<double> value;
        if (const auto device = progress.find(screen.instanceID); device != progress.end()) {
            if (const auto slot = device->second.find(screen.surfaceID);
                slot != device->second.end()) {
                value = slot->second;
            }
        }
        // A screen last composed at 0.4 is skipped while the value stays 0.4, and two empty values
        // compare equal, so an unscrolled still is composed just once. Going from empty to 0
        // counts as a change.
        if (onlyChanged && screen.isComposed && screen.composedProgress == value) {
            continue;
        }
        support::throwIfCancelled(stop);
        // Opaque black is the colour handed to the composer for the raster.
        const scene::SceneBackgroundColor black{0, 0, 0, 1};
        auto composed =
            services_.screenMedia->compose(screen.source, screen.presentation.media->presentation,
                                           black, screen.rasterSize, value, stop);
        // Checked again before looking at the result, so a stop during composition is reported as
        // cancellation rather than as media that composes to nothing, and no picture is installed
        // after it.
        support::throwIfCancelled(stop);
        if (!composed) {
            throw SceneAssemblyFailure(SceneAssemblyFailure::Kind::screenMedia,
                                       "The media of screen " + screen.surfaceID + " of device " +
                                           screen.instanceID + " composes to nothing.");
        }
        // The raster is laid out as the screen is seen; install() applies the quarter turns that
        // fit it to the surface.
        screen.installation->install(*composed, screen.surfaceID, screen.presentation.orientation);
        // Recorded only after the install succeeded. If anything above throws, the old progress
        // remains and the next pose tries this screen again.
        screen.composedProgress = value;
        screen.isComposed = true;
    }
}

// Takes an absolute time in seconds and applies each timeline's value for it. The steps are not
// rolled back: when one throws, those before it have already changed the scene.
void SceneAssembler::pose(double timeSeconds, std::stop_token stop) {
    support::throwIfCancelled(stop);
    if (services_.background != nullptr) {
        services_.background->updateBackground(*scene_, timeSeconds, stop);
    }
    composeImageScreens(screenScroll(document_, timeSeconds), true, stop);
    // Results are matched to devices through the node map filled by addDevice().
    DeviceNodeConfigurator::applyEvaluations(
        scene::SceneDeviceTransformTimelineEvaluator::evaluate(document_, timeSeconds),
        kCanvasDocumentUnitScale, deviceNodesByInstanceID_);
    for (const auto& evaluation :
         scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document_, timeSeconds)) {
        // An evaluation naming an instance the scene does not hold is passed over.
        if (auto* state = articulationState(evaluation.targetInstanceID)) {
            state->apply(evaluation.values);
        }
    }
    const auto camera = scene::SceneCameraTimelineEvaluator::evaluate(document_, timeSeconds);
    CameraConfigurator::configure(camera.settings, camera.orientation, kCanvasDocumentUnitScale,
                                  *cameraNode_);
    // Last, so the label controller works with the device after its transform and articulation for
    // this time have been applied.
    synchronizeLabels(timeSeconds);
}

// Treats a missing device and empty labels separately: no device with empty labels is fine, no
// device with text is a failure, and with a device the controller's result has to agree with
// whether there is text.
void SceneAssembler::synchronizeLabels(double timeSeconds) {
    const bool empty = labelsAreEmpty(labels_);
    if (labelDeviceNode_ == nullptr) {
        // Clears before the check, so no labels are left over even when the throw follows.
        labelController_->clear();
        if (!empty) {
            throw SceneAssemblyFailure(SceneAssemblyFailure::Kind::labels,
                                       "The scene has labels but no device to carry them.");
        }
        return;
    }
    // Called for empty labels too, as this is how the controller removes earlier ones; it must
    // then answer empty, and synchronized when there is text.
    const auto result = labelController_->synchronize(labels_, *labelDeviceNode_, scene_->root());
    if (empty) {
        if (result != WorkspaceSceneLabelSynchronizationResult::empty) {
            throw SceneAssemblyFailure(SceneAssemblyFailure::Kind::labels,
                                       "The empty labels could not be cleared.");
        }
        return;
    }
    if (result != WorkspaceSceneLabelSynchronizationResult::synchronized) {
        throw SceneAssemblyFailure(SceneAssemblyFailure::Kind::labels,
                                   "The labels cannot be shown around the device.");
    }
    // Reached only with labels in place. The text comes from the settings read at construction,
    // while the position is evaluated for each time.
    labelController_->applyPosition(
        scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document_, timeSeconds),
        labels_.levitation);
}

}  // namespace mirel::canvas
