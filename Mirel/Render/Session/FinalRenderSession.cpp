/*
 * Turns a scene document into an engine scene once, then renders it at requested timeline times.
 * The constructor builds the renderer, camera, lighting, background and devices in that order,
 * then prepares video copies if asked, and finally sets the first scroll and labels. Each image()
 * call updates the video background, the device screens and the poses before it draws. It does so
 * under one mutex, because these steps change the same scene, nodes and screen states. Lower-level
 * exceptions become project failures close to the step that raised them.
 */
#include "Mirel/Render/Session/FinalRenderSession.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"
#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundRasterSize.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Render/Media/MediaTime.h"
#include "Mirel/Render/Session/FinalBackdropProviding.h"
#include "Mirel/Render/Session/FinalDeviceScreenState.h"
#include "Mirel/Render/Session/FinalMediaReader.h"
#include "Mirel/Render/Session/FinalRenderFailures.h"
#include "Mirel/Render/Session/FinalSceneAssembling.h"
#include "Mirel/Render/Session/FinalScreenDrawnSize.h"
#include "Mirel/Render/Session/FinalVideoFrameSourcing.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Camera/AuthoredCameraPoseResolver.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformTimelineEvaluator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

constexpr const char* kCameraNodeName = "MirelAuthoredPerspectiveCamera";
constexpr const char* kDevicesNodeName = "MirelCanvasDevices";
constexpr const char* kDeviceNodePrefix = "MirelDeviceInstance:";
// synchronizeLabels() looks the label group up by this name, so it has to match the name the label
// controller gives the group; without a match no position is written.
constexpr const char* kLabelContainerName = "MirelDirectionalLabels";
// An export's multisampled scene draws in bands of rows beyond this size (a 1080p frame's would
// take 95 MiB whole, a 2160p frame's 380 MiB), so that its memory does not grow with the frame.
constexpr std::size_t kMultisampledSceneBudget = std::size_t{24} << 20;

// A pixel count for the engine and the composers. Sizes past what any renderer draws are held at
// a bound the renderer refuses, rather than overflowing the conversion.
int pixels(double size) {
    // Anything below 1 becomes 1 and halves round up: 0.4 gives 1, 1079.5 gives 1080, and 1000000
    // is held at 65536.
    constexpr double kBound = 1 << 16;
    return static_cast<int>(std::lround(std::clamp(size, 1.0, kBound)));
}

engine::Color srgbColor(const scene::SceneBackgroundColor& color) {
    return engine::Color::fromSRGB(static_cast<float>(color.red), static_cast<float>(color.green),
                                   static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// An image wins over a color when the contents carry both, and contents with neither give a
// default environment. The intensity is applied the same way in each case.
engine::LightingEnvironment lightingFrom(const FinalEnvironmentContents& contents,
                                         float intensity) {
    if (contents.image) {
        return contents.isCubeMap
                   ? engine::LightingEnvironment::ofCubeMap(contents.image, intensity)
                   : engine::LightingEnvironment::ofEquirectangular(contents.image, intensity);
    }
    if (contents.color) {
        return engine::LightingEnvironment::ofColor(*contents.color, intensity);
    }
    return {};
}

// The session's own image of a shared lighting picture, sharing its pixels: only the session's
// renderer lights with it and no background shows it, so it lets them go once prefiltered and
// the shared picture is never emptied under another session.
std::optional<FinalEnvironmentContents> sessionLightingPicture(
    std::optional<FinalEnvironmentContents> contents) {
    // Plain colors and cube maps pass through unchanged. Only an equirectangular picture gets an
    // image of the session's own.
    if (!contents || !contents->image || contents->isCubeMap) {
        return contents;
    }
    auto own = contents->image->sharingPixels();
    if (!own) {
        // Without an image of its own the session lights with the shared one, and the release flag
        // must then stay unset, since it would empty the picture for the other sessions.
        return contents;
    }
    own->setReleasesPixelsOncePrefiltered(true);
    contents->image = std::move(own);
    return contents;
}

// One slot with text is enough to count as labelled. Settings without slots are empty, while a
// slot holding only spaces is not, because the text is not trimmed.
bool labelsAreEmpty(const scene::SceneDirectionalLabelSettings& settings) {
    for (const auto& slot : settings.slots) {
        if (!slot.text.empty()) {
            return false;
        }
    }
    return true;
}

// Runs one device's screen step; cancellation becomes the standard cancelled failure, scene
// failures their project failure, and anything else the background failure.
template <typename Step>
void mapScreenFailures(Step&& step) {
    try {
        step();
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const scene::ProjectOperationFailure&) {
        // Already a project failure, so it passes unchanged and keeps the message chosen deeper
        // down.
        throw;
    } catch (const scene::SceneDomainFailure& failure) {
        throw scene::ProjectOperationFailure(failure);
    } catch (const std::exception&) {
        throw FinalRenderFailures::backgroundFailure();
    }
}

std::map<std::string, std::map<std::string, double>> scrollByInstance(
    const scene::SceneDocument& document, double time) {
    std::map<std::string, std::map<std::string, double>> result;
    for (auto& evaluation :
         scene::SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, time)) {
        // If two evaluations target the same instance, emplace keeps the first. Instances without
        // an evaluation get no entry, and callers use an empty progress map for them.
        result.emplace(evaluation.targetInstanceID,
                       std::move(evaluation.verticalProgressByScreenSlotID));
    }
    return result;
}

}  // namespace

// What makeDeviceNode() hands back for one device. The constructor moves the node into the scene
// and files the other two parts under the device's id.
struct FinalRenderSession::DeviceParts {
    std::unique_ptr<engine::Node> node;
    std::unique_ptr<FinalDeviceScreenState> screens;
    std::unique_ptr<FinalArticulating> articulation;
};

// Members are initialised in their declaration order, so proxies_ has to be declared before
// resources_, which tests it. With a proxy pass, resources_.videos refers to the proxies, so every
// later video request of this session, the background's included, goes through them.
FinalRenderSession::FinalRenderSession(const scene::SceneDocument& document,
                                       std::filesystem::path contentRoot,
                                       FinalSceneBuildingBlocks resources,
                                       std::optional<OutputSize> outputSize, std::stop_token stop,
                                       const FinalExportPreparation* proxyPass)
    : document_(document),
      contentRoot_(std::move(contentRoot)),
      proxies_(proxyPass ? std::make_unique<FinalScreenVideoProxies>(resources.videos) : nullptr),
      resources_{resources.assembly, resources.backdrop,
                 proxies_ ? static_cast<FinalVideoFrameSourcing&>(*proxies_) : resources.videos} {
    scene_ = std::make_unique<engine::Scene>();
    labelController_ = resources_.assembly.makeLabelController();
    canvasSize_ = outputSize.value_or(OutputSize{static_cast<double>(document_.canvas.width),
                                                 static_cast<double>(document_.canvas.height)});
    // The comparisons are negated so that NaN is refused along with zero and negative sizes.
    if (!(canvasSize_.width > 0) || !(canvasSize_.height > 0)) {
        throw FinalRenderFailures::invalidCanvas();
    }
    // Both values must be set before installEnvironment() and installStaticBackground(), which
    // read them instead of projecting the document again.
    background_ = scene::SceneBackgroundProjection::settings(document_);
    backgroundRasterSize_ = rasterSize(background_, canvasSize_);
    // Building the renderer takes a while: a stop asked meanwhile is seen on either side.
    support::throwIfCancelled(stop);
    try {
        renderer_ = std::make_unique<engine::Renderer>();
    } catch (const engine::EngineFailure&) {
        // Only an engine failure is translated here; other exceptions leave the constructor as
        // they are.
        throw FinalRenderFailures::snapshotFailure();
    }
    support::throwIfCancelled(stop);

    auto camera = engine::Node::make(kCameraNodeName);
    camera->camera = engine::Camera{};
    // The scene owns the node and cameraNode_ only points at it, so the pointer is good for as
    // long as the node stays in the scene. The camera's values are first written by
    // poseDevicesAndCamera().
    cameraNode_ = &scene_->root().addChild(std::move(camera));

    // When the sky is to light the scene, this call leaves the lighting alone and
    // installStaticBackground() sets it through installSky().
    installEnvironment(stop);
    installStaticBackground(stop);

    const auto devices = scene::SceneDeviceProjection::devices(document_);
    const auto appearance = scene::SceneDeviceAppearanceProjection::settings(document_);
    engine::Node& devicesNode = scene_->root().addChild(engine::Node::make(kDevicesNodeName));
    for (const auto& device : devices) {
        support::throwIfCancelled(stop);
        DeviceParts parts = makeDeviceNode(device, appearance, stop);
        engine::Node& node = devicesNode.addChild(std::move(parts.node));
        // The scene owns the device node and the map keeps a plain pointer for posing. The same id
        // keys the articulation and screen maps, which is how timeline evaluations find their
        // device.
        deviceNodesByInstanceID_[device.id] = &node;
        deviceArticulationStatesByInstanceID_[device.id] = std::move(parts.articulation);
        deviceScreenStatesByInstanceID_[device.id] = std::move(parts.screens);
    }
    if (proxyPass) {
        // Every device is built before any screen reads a frame: the screens then read the
        // copies, never opening a full-size decoder for a recording that has one.
        prepareScreenVideoProxies(*proxyPass, stop);
        // makeDeviceNode() left this step out because proxies_ is set, so it has to run here,
        // before any scroll or frame update touches the screens.
        installInitialDeviceScreens(stop);
    }
    // The first installation used an empty progress map. This brings image screens to their scroll
    // at time 0.
    applyInitialDeviceScreenScroll(stop);
    // Labels are attached to the first device in projection order. Without devices the pointer is
    // null, which synchronizeLabels() accepts only when there is no label text.
    labelDeviceNode_ =
        devicesNode.children().empty() ? nullptr : devicesNode.children().front().get();
    synchronizeLabels(0);
    scene_->setPointOfView(cameraNode_);
}

FinalRenderSession::~FinalRenderSession() {
    // Clears the labels while the scene and its nodes still exist, whatever order the members are
    // destroyed in afterwards.
    if (labelController_) {
        labelController_->clear();
    }
}

OutputSize FinalRenderSession::rasterSize(const scene::SceneBackgroundSettings& background,
                                          OutputSize canvasSize) {
    // Three-dimensional gradients keep the canvas size exactly. They return before the check for
    // finite values, so an infinite size is later held at 65536 by pixels().
    if ((background.mode == scene::SceneBackgroundMode::linear &&
         background.linear.isThreeDimensional) ||
        (background.mode == scene::SceneBackgroundMode::radial &&
         background.radial.isThreeDimensional)) {
        return canvasSize;
    }
    if (!std::isfinite(canvasSize.width) || !std::isfinite(canvasSize.height) ||
        !(canvasSize.width > 0) || !(canvasSize.height > 0)) {
        throw FinalRenderFailures::invalidCanvas();
    }
    // A flat raster whose size matched an environment map's could be taken for one, so the size is
    // moved off such dimensions. The background may therefore differ slightly in size from the
    // canvas, and later steps must use the raster size for it.
    const canvas::WorkspaceSceneSize nudged =
        canvas::WorkspaceSceneBackgroundRasterSize::avoidingEnvironmentMapDimensions(
            {canvasSize.width, canvasSize.height});
    return {nudged.width, nudged.height};
}

std::optional<FinalMediaLocation> FinalRenderSession::mediaLocation(
    const scene::SceneBackgroundMediaSettings& media, const scene::SceneDocument& document,
    const std::filesystem::path& contentRoot) {
    const auto record =
        scene::SceneBackgroundAssetProjection::record(media.reference.assetID, document);
    if (!record || record->relativePath.empty()) {
        return std::nullopt;
    }
    // Normalising works on the text alone and does not touch the disk. It folds "a/../b" into "b",
    // which is accepted, while "../b" keeps its leading ".." and is refused below.
    const std::filesystem::path relative =
        std::filesystem::path(record->relativePath).lexically_normal();
    // A path that cancels itself out, such as "media/..", normalises to "." and names the folder,
    // not a file.
    if (relative.is_absolute() || relative.empty() || relative == ".") {
        return std::nullopt;
    }
    for (const auto& part : relative) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    return FinalMediaLocation{contentRoot, relative};
}

// Gives a location only when the settings ask for an image and both the reference and the asset
// record agree on what it is. No value is not a failure here: installEnvironment() passes it on to
// the backdrop.
std::optional<FinalMediaLocation> FinalRenderSession::environmentImageLocation(
    const scene::SceneEnvironmentSettings& environment, const scene::SceneDocument& document,
    const std::filesystem::path& contentRoot) {
    if (environment.mode != scene::SceneEnvironmentMode::image || !environment.image) {
        return std::nullopt;
    }
    const auto& reference = environment.image->reference;
    if (reference.kind != scene::SceneBackgroundMediaKind::image ||
        reference.origin != scene::SceneBackgroundMediaOrigin::importedFile) {
        return std::nullopt;
    }
    const auto record = scene::SceneBackgroundAssetProjection::record(reference.assetID, document);
    // The record is checked as well as the reference, so an asset imported for another
    // destination, such as a screen or the background, cannot be used as the environment by naming
    // its id.
    if (!record || record->destination != scene::SceneProjectMediaDestination::environment ||
        record->kind != scene::SceneBackgroundMediaKind::image ||
        record->origin != scene::SceneBackgroundMediaOrigin::importedFile) {
        return std::nullopt;
    }
    return mediaLocation(*environment.image, document, contentRoot);
}

void FinalRenderSession::installEnvironment(std::stop_token stop) {
    const scene::SceneEnvironmentSettings environment =
        scene::SceneEnvironmentProjection::settings(document_);
    scene_->defaultLightingEnabled = environment.simpleLightingEnabled;
    resources_.backdrop.synchronizeReflectionProbe(environment, *scene_);
    // The sky supplies the lighting in this case. Going on would load an environment picture that
    // installSky() then replaces.
    if (background_.mode == scene::SceneBackgroundMode::sky && background_.sky.useAsLighting) {
        return;
    }
    // A solid color needs no file and no prefiltered picture, so it settles both the scene
    // lighting and the probe and skips the image path.
    if (const auto color = resources_.backdrop.solidColorContents(environment)) {
        scene_->lightingEnvironment = engine::LightingEnvironment::ofColor(*color, 1);
        resources_.backdrop.synchronizeProbeEnvironment({*color, nullptr, false}, *scene_);
        return;
    }
    std::optional<FinalEnvironmentContents> image;
    std::optional<FinalEnvironmentContents> probe;
    try {
        image = sessionLightingPicture(resources_.backdrop.environmentImage(
            environment, environmentImageLocation(environment, document_, contentRoot_), stop));
        probe = sessionLightingPicture(resources_.backdrop.reflectionProbeImage(environment, stop));
    } catch (const FinalEnvironmentContentError&) {
        throw FinalRenderFailures::environmentFailure();
    }
    scene_->lightingEnvironment = image ? lightingFrom(*image, 1) : engine::LightingEnvironment{};
    // The probe prefers its own picture and falls back to the environment's. With neither, its
    // contents are left as synchronizeReflectionProbe() set them up.
    if (probe) {
        resources_.backdrop.synchronizeProbeEnvironment(*probe, *scene_);
    } else if (image) {
        resources_.backdrop.synchronizeProbeEnvironment(*image, *scene_);
    }
}

// Fills the scene's background once for the chosen mode. Only the video mode is refreshed later,
// by image(); all other modes keep what is installed here for the whole session.
void FinalRenderSession::installStaticBackground(std::stop_token stop) {
    const int rasterWidth = pixels(backgroundRasterSize_.width);
    const int rasterHeight = pixels(backgroundRasterSize_.height);
    switch (background_.mode) {
        case scene::SceneBackgroundMode::color:
            scene_->background = engine::Background::ofColor(srgbColor(background_.color));
            return;
        case scene::SceneBackgroundMode::linear:
        case scene::SceneBackgroundMode::radial:
        case scene::SceneBackgroundMode::gradientPreset: {
            auto gradient =
                resources_.backdrop.gradientImage(background_, rasterWidth, rasterHeight, stop);
            if (!gradient) {
                // A missing gradient may mean a stop as well as a failure, so the stop is tested
                // first; otherwise a cancelled export would be reported as a broken background.
                support::throwIfCancelled(stop);
                throw FinalRenderFailures::backgroundFailure();
            }
            scene_->background =
                engine::Background::ofImage(engine::Image::make(std::move(*gradient)));
            return;
        }
        case scene::SceneBackgroundMode::image:
        case scene::SceneBackgroundMode::desktopImage: {
            const auto& media = background_.mode == scene::SceneBackgroundMode::image
                                    ? background_.image
                                    : background_.desktopImage;
            // An image mode with no picture chosen falls back to the plain background color. A
            // video mode without a video fails instead, in updateVideoBackground().
            if (!media) {
                scene_->background = engine::Background::ofColor(srgbColor(background_.color));
                return;
            }
            const auto location = mediaLocation(*media, document_, contentRoot_);
            if (!location || stop.stop_requested()) {
                throw FinalRenderFailures::backgroundFailure();
            }
            const auto picture = FinalMediaReader::readImage(*location, stop);
            if (!picture) {
                throw FinalRenderFailures::backgroundFailure();
            }
            auto composed =
                resources_.backdrop.composeMedia(*picture, media->presentation, background_.color,
                                                 rasterWidth, rasterHeight, std::nullopt, stop);
            if (!composed) {
                throw FinalRenderFailures::backgroundFailure();
            }
            scene_->background =
                engine::Background::ofImage(engine::Image::make(std::move(*composed)));
            return;
        }
        case scene::SceneBackgroundMode::video:
            // Shows the frame of time 0 so that the scene has a complete background before the
            // first image() call, and brings an unreadable video to light during construction.
            updateVideoBackground(0, stop);
            return;
        case scene::SceneBackgroundMode::sky:
            installSky();
            return;
        case scene::SceneBackgroundMode::transparent:
            // A default background draws nothing behind the scene, which leaves the frame's own
            // alpha there.
            scene_->background = engine::Background{};
            return;
    }
}

void FinalRenderSession::installSky() {
    const auto& sky = background_.sky;
    // One cube map serves as background, lighting and probe contents, each use with its own switch
    // or intensity. The sky can therefore light the scene without being seen, or be seen without
    // lighting it.
    const auto texture = resources_.backdrop.skyTexture(sky, {});
    if (!texture) {
        throw FinalRenderFailures::backgroundFailure();
    }
    scene_->background =
        sky.useAsBackground
            ? engine::Background::ofCubeMap(texture, static_cast<float>(sky.backgroundIntensity))
            : engine::Background{};
    // The same condition made installEnvironment() return early. When it is false, the lighting
    // set there stays in place.
    if (sky.useAsLighting) {
        scene_->lightingEnvironment = engine::LightingEnvironment::ofCubeMap(
            texture, static_cast<float>(sky.lightingIntensity));
        resources_.backdrop.synchronizeProbeEnvironment({std::nullopt, texture, true}, *scene_);
    }
}

void FinalRenderSession::updateVideoBackground(double time, std::stop_token stop) {
    // image() calls this for every frame whatever the mode, so other modes return at once.
    if (background_.mode != scene::SceneBackgroundMode::video) {
        return;
    }
    if (!background_.video) {
        throw FinalRenderFailures::backgroundFailure();
    }
    const auto location = mediaLocation(*background_.video, document_, contentRoot_);
    if (!location) {
        throw FinalRenderFailures::backgroundFailure();
    }
    const auto video = resources_.videos.backgroundVideoSource(*location, stop);
    scene::SceneVideoPlaybackSourceRange range = video->sourceRange();
    // A source range may begin before zero; the start is raised to 0 so that no negative time is
    // asked of the decoder.
    range.startSeconds = std::max(0.0, range.startSeconds);
    const auto* playback =
        background_.video->videoPlayback ? &*background_.video->videoPlayback : nullptr;
    // Rounds to whole decoder ticks, so times that differ only by floating-point noise ask for the
    // same frame. With 600 ticks a second, 0.5004 s is 300.24 ticks, which rounds to 300 and gives
    // 0.5 s.
    const double sourceTime =
        std::round(scene::SceneVideoPlaybackTimelineEvaluator::sourceTime(time, playback, range) *
                   MediaTime::kDecoderTimescale) /
        MediaTime::kDecoderTimescale;
    // Decoding and composing are the slow steps, so a stop is looked for before the decode and
    // again before its result is used.
    support::throwIfCancelled(stop);
    const engine::ImageData frame = video->image(sourceTime, stop);
    support::throwIfCancelled(stop);
    auto composed =
        resources_.backdrop.composeMedia(frame, background_.video->presentation, background_.color,
                                         pixels(backgroundRasterSize_.width),
                                         pixels(backgroundRasterSize_.height), std::nullopt, stop);
    if (!composed) {
        throw FinalRenderFailures::backgroundFailure();
    }
    // One streamed image per session: the renderer re-uploads it when its version changes.
    if (scene_->background.kind == engine::BackgroundKind::image && scene_->background.image) {
        scene_->background.image->replace(std::move(*composed));
    } else {
        // Reached on the first call, made by the constructor, when the background holds no image
        // yet. Later frames replace the pixels of this one.
        scene_->background = engine::Background::ofImage(engine::Image::make(std::move(*composed)));
    }
}

void FinalRenderSession::synchronizeLabels(double time) {
    const scene::SceneDirectionalLabelSettings settings =
        scene::SceneDirectionalLabelProjection::settings(document_);
    const bool empty = labelsAreEmpty(settings);
    // Labels need a device to hang on. Without one, leftover labels are cleared, and text that
    // could not be shown is a failure and is not dropped silently.
    if (labelDeviceNode_ == nullptr) {
        labelController_->clear();
        if (!empty) {
            throw FinalRenderFailures::labelRenderingFailure();
        }
        return;
    }
    // The outcome has to match what the settings ask for: cleared without text, installed with it.
    // Anything else would yield a frame with wrong labels, so it fails the render.
    const FinalLabelOutcome outcome =
        labelController_->synchronize(settings, *labelDeviceNode_, scene_->root());
    if (empty) {
        if (outcome != FinalLabelOutcome::cleared) {
            throw FinalRenderFailures::labelRenderingFailure();
        }
        return;
    }
    if (outcome != FinalLabelOutcome::installed) {
        throw FinalRenderFailures::labelRenderingFailure();
    }
    const scene::SceneDirectionalLabelPosition position =
        scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document_, time);
    // The lookup comes after synchronize(), which is what puts the labels in the scene. When the
    // evaluation gives no z, the levitation from the settings is used.
    if (engine::Node* group = scene_->root().childNode(kLabelContainerName, true)) {
        group->position = {static_cast<float>(position.x), static_cast<float>(position.y),
                           static_cast<float>(position.z.value_or(settings.levitation))};
    }
}

// Resolves and checks the model, loads it, and wraps it in a node that carries the device's
// transform. Ownership moves along the way: the asset goes to the screen installation, and the
// installation goes to the screen state.
FinalRenderSession::DeviceParts FinalRenderSession::makeDeviceNode(
    const scene::SceneDeviceInstance& device,
    const scene::SceneDeviceAppearanceSettings& appearance, std::stop_token stop) {
    auto& assembly = resources_.assembly;
    const auto descriptor = assembly.resolveModel(device.deviceID, stop);
    std::optional<catalog::ValidatedBundledDeviceColor> color;
    // The device id must always match. Variant and model asset ids are compared only when the
    // document names them, so a device without them accepts the model's defaults.
    const bool fits = descriptor.deviceID == device.deviceID &&
                      (!device.variantID || descriptor.defaultVariantID == device.variantID) &&
                      (!device.modelAssetID || descriptor.modelAssetID == device.modelAssetID);
    if (!fits) {
        throw FinalRenderFailures::deviceResourceFailure();
    }
    // A color has to be listed as supported and also have an entry with its values. Without a
    // color id, applyColor() is still called, with no color.
    if (device.colorID) {
        const auto& supported = descriptor.supportedColorIDs;
        if (std::find(supported.begin(), supported.end(), *device.colorID) == supported.end()) {
            throw FinalRenderFailures::deviceResourceFailure();
        }
        for (const auto& candidate : descriptor.colors) {
            if (candidate.id == *device.colorID) {
                color = candidate;
                break;
            }
        }
        if (!color) {
            throw FinalRenderFailures::deviceResourceFailure();
        }
    }

    auto asset = assembly.loadDevice(descriptor, stop);
    // The reference is taken before the pointer is moved into the installation. Moving the pointer
    // does not move the node, so the articulation state can still be built on it.
    engine::Node& assetNode = *asset;
    auto installation = assembly.makeScreenInstallation(std::move(asset), descriptor);
    DeviceParts parts;
    parts.articulation = assembly.makeArticulationState(assetNode, descriptor.articulations);
    parts.articulation->apply(device.articulationValues);
    parts.node = engine::Node::make(kDeviceNodePrefix + device.id);
    FinalScreenInstalling& installationRef = *installation;
    // The presentation root is taken out before the installation is moved into the screen state
    // below. The transform is set on the outer node, the same one poseDevicesAndCamera() moves
    // later, so the loaded model's own nodes keep their placement.
    parts.node->addChild(installationRef.takePresentationRoot());
    canvas::DeviceNodeConfigurator::applyTransform(device.transform, kDocumentUnitScale,
                                                   *parts.node);
    assembly.applyColor(color, *parts.node);
    assembly.applyAppearance(appearance, *parts.node);
    // Covers the screens only. Exceptions from resolving and loading the model above are not
    // translated here.
    try {
        parts.screens = std::make_unique<FinalDeviceScreenState>(device, std::move(installation),
                                                                 document_, contentRoot_);
        // With proxies, no medium is installed yet; the constructor does it for all devices after
        // the copies are prepared.
        if (!proxies_) {
            parts.screens->installInitial(resources_, {}, stop);
        }
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const std::exception&) {
        throw FinalRenderFailures::deviceResourceFailure();
    }
    return parts;
}

void FinalRenderSession::prepareScreenVideoProxies(const FinalScreenVideoProxyPass& pass,
                                                   std::stop_token stop) {
    // The two lists run in parallel: screens[i] describes where uses[i] is drawn. They are filled
    // together and must stay in step, because the measured shares come back by index.
    std::vector<FinalScreenVideoUse> uses;
    std::vector<FinalScreenDrawnSize::Screen> screens;
    for (const auto& entry : deviceScreenStatesByInstanceID_) {
        const auto device = deviceNodesByInstanceID_.find(entry.first);
        for (auto& use : entry.second->videoUses(pass.timelineTimes)) {
            FinalScreenDrawnSize::Screen screen;
            // A use names its surface only by id, so the matching source is looked up for the
            // material name and orientation. The texture size is the one offline composition uses,
            // so the share is measured against the real raster.
            for (const auto& source : entry.second->sources()) {
                if (source.surface.id == use.surfaceID) {
                    const canvas::ScreenRasterSize texture =
                        canvas::DeviceScreenRasterizer::rasterSize(
                            source.surface, source.presentation.orientation,
                            canvas::DeviceScreenRasterizer::kOfflineLongEdgeLimit);
                    screen = {device == deviceNodesByInstanceID_.end() ? nullptr : device->second,
                              source.surface.materialName, static_cast<double>(texture.width),
                              static_cast<double>(texture.height)};
                }
            }
            screens.push_back(std::move(screen));
            uses.push_back(std::move(use));
        }
    }
    try {
        // The copies are as large as the screens are drawn at most over the export; every frame
        // poses the scene again. A pose that fails here leaves the copies at their textures' size
        // (the frame that poses it reports the failure).
        try {
            // Measuring moves the devices and the camera through all the requested times and
            // leaves them at the last pose. This does no harm, since image() poses the scene again
            // before it draws. Labels are left out of it.
            const std::vector<double> shares = FinalScreenDrawnSize::largestTextureShares(
                *scene_, *cameraNode_, canvasSize_, screens, pass.timelineTimes,
                [this](double time) { poseDevicesAndCamera(time); }, stop);
            for (std::size_t use = 0; use < uses.size(); ++use) {
                uses[use].drawnShare = shares[use];
            }
        } catch (const support::OperationCancelled&) {
            // Rethrown here so that the handler below does not take a stop for a failed pose and
            // carry on making copies.
            throw;
        } catch (const std::exception&) {
            for (FinalScreenVideoUse& use : uses) {
                use.drawnShare = 1;
            }
        }
        // Kept outside the inner try, so that a failure while making the copies is not swallowed
        // as a failed pose. Only a stop is translated; other exceptions pass on.
        proxies_->prepare(uses, pass, stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
}

// The counterpart of the step makeDeviceNode() skips when there are proxies, with the same
// translation of failures. It follows the document's device order, not the order of the map.
void FinalRenderSession::installInitialDeviceScreens(std::stop_token stop) {
    for (const auto& device : scene::SceneDeviceProjection::devices(document_)) {
        const auto state = deviceScreenStatesByInstanceID_.find(device.id);
        if (state == deviceScreenStatesByInstanceID_.end()) {
            continue;
        }
        try {
            state->second->installInitial(resources_, {}, stop);
        } catch (const support::OperationCancelled&) {
            throw scene::ProjectRequestValidator::cancelledFailure();
        } catch (const std::exception&) {
            throw FinalRenderFailures::deviceResourceFailure();
        }
    }
}

void FinalRenderSession::applyInitialDeviceScreenScroll(std::stop_token stop) {
    const auto progress = scrollByInstance(document_, 0);
    for (auto& entry : deviceScreenStatesByInstanceID_) {
        const auto found = progress.find(entry.first);
        auto& state = entry.second;
        // From here on a screen that fails is reported as the background failure, unlike the first
        // installation, which reports the device failure.
        mapScreenFailures([&] {
            state->updateImages(
                resources_,
                found == progress.end() ? FinalDeviceScreenState::ProgressMap{} : found->second,
                stop);
        });
    }
}

// Works in two passes: frames are first decoded ahead, if several devices show video, and then
// converted, installed and uploaded one device after another on the calling thread.
void FinalRenderSession::updateDeviceScreens(double time, std::stop_token stop) {
    std::map<std::string, std::map<std::string, double>> progress;
    mapScreenFailures([&] { progress = scrollByInstance(document_, time); });
    // Returns a copy, so each decoding thread holds its own progress map and shares none with the
    // others.
    const auto progressOf = [&progress](const std::string& instanceID) {
        const auto found = progress.find(instanceID);
        return found == progress.end() ? FinalDeviceScreenState::ProgressMap{} : found->second;
    };
    // With video on more than one device, every device's frames are decoded side by side, a
    // thread for each device: its decoders stay single-threaded, so each holds only the frames
    // its stream needs, and the decoders of the export share the machine's cores between them.
    const auto videoDevices = std::count_if(
        deviceScreenStatesByInstanceID_.begin(), deviceScreenStatesByInstanceID_.end(),
        [](const auto& entry) { return entry.second->showsVideo(); });
    // A single video device gains nothing from a thread of its own; updateVideos() below then
    // decodes its frames directly.
    if (videoDevices > 1) {
        // Joined at the end of the block, before anything is installed.
        std::vector<std::jthread> decoding;
        decoding.reserve(static_cast<std::size_t>(videoDevices));
        for (auto& entry : deviceScreenStatesByInstanceID_) {
            if (entry.second->showsVideo()) {
                // The lambda takes no argument, so it follows the session's stop and not the token
                // a jthread could pass. An exception leaving a thread would end the process, which
                // is why prepareVideos() keeps its failure until updateVideos() throws it. The
                // state pointers stay good because the map does not change before the threads are
                // joined.
                decoding.emplace_back(
                    [this, state = entry.second.get(), map = progressOf(entry.first), time, stop] {
                        state->prepareVideos(time, resources_, map, stop);
                    });
            }
        }
    }
    for (auto& entry : deviceScreenStatesByInstanceID_) {
        auto& state = entry.second;
        // Time and progress must equal those given to prepareVideos(), or the frames decoded ahead
        // would not be the ones asked for here.
        const FinalDeviceScreenState::ProgressMap map = progressOf(entry.first);
        mapScreenFailures([&] {
            support::throwIfCancelled(stop);
            state->updateImages(resources_, map, stop);
            state->updateVideos(time, resources_, map, stop);
            // Each device's new video frames go to their textures before the next device's are
            // installed, their CPU copies let go at once.
            for (const auto& source : state->sources()) {
                // Only video screens get new pixels for every frame, so image screens are not
                // uploaded here. A screen that shows no image yet is passed over.
                if (source.media.reference.kind == scene::SceneBackgroundMediaKind::video) {
                    if (const auto image = state->installation().shownImage(source.surface.id)) {
                        renderer_->upload(*image);
                    }
                }
            }
        });
    }
}

void FinalRenderSession::poseScene(double time) {
    poseDevicesAndCamera(time);
    // Labels follow the poses because they are synchronised against the first device's node, which
    // has just been moved.
    synchronizeLabels(time);
}

// Serves both the measuring of screen sizes and the drawing of frames, so it touches no media and
// no labels.
void FinalRenderSession::poseDevicesAndCamera(double time) {
    canvas::DeviceNodeConfigurator::applyEvaluations(
        scene::SceneDeviceTransformTimelineEvaluator::evaluate(document_, time), kDocumentUnitScale,
        deviceNodesByInstanceID_);
    for (const auto& evaluation :
         scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document_, time)) {
        // An evaluation for an instance without an articulation state is skipped.
        if (const auto state =
                deviceArticulationStatesByInstanceID_.find(evaluation.targetInstanceID);
            state != deviceArticulationStatesByInstanceID_.end()) {
            state->second->apply(evaluation.values);
        }
    }
    const scene::SceneCameraEvaluation evaluation =
        scene::SceneCameraTimelineEvaluator::evaluate(document_, time);
    if (cameraNode_->camera) {
        const auto& settings = evaluation.settings;
        const scene::AuthoredCameraPose pose =
            scene::AuthoredCameraPoseResolver::resolve(settings.rig, evaluation.orientation);
        // Positions use the same unit scale as the device transforms, which keeps camera and
        // devices in proportion. The orientation is a rotation and needs no scale.
        cameraNode_->position = {pose.positionX * kDocumentUnitScale,
                                 pose.positionY * kDocumentUnitScale,
                                 pose.positionZ * kDocumentUnitScale};
        cameraNode_->orientation = {pose.orientation.x, pose.orientation.y, pose.orientation.z,
                                    pose.orientation.w};
        // The settings below are all written again from this time's evaluation, so frames can be
        // asked for in any order without one frame's camera values showing in another.
        engine::Camera& camera = *cameraNode_->camera;
        camera.fieldOfViewDegrees = static_cast<float>(settings.fieldOfViewDegrees);
        camera.zNear = static_cast<float>(settings.clipping.zNear);
        camera.zFar = static_cast<float>(settings.clipping.zFar);
        camera.automaticallyAdjustsZRange = settings.clipping.automaticallyAdjustsZRange;
        camera.effects.contrast = static_cast<float>(settings.imageAdjustments.contrast);
        camera.effects.saturation = static_cast<float>(settings.imageAdjustments.saturation);
        camera.effects.vignettingPower =
            static_cast<float>(settings.imageAdjustments.vignettePower);
        camera.effects.vignettingIntensity =
            static_cast<float>(settings.imageAdjustments.vignetteIntensity);
        resources_.assembly.applyLensEffects(settings.lensEffects, kDocumentUnitScale,
                                             camera.effects);
    }
}

engine::ImageData FinalRenderSession::image(double timeSeconds, bool antialiasing,
                                            std::stop_token stop) {
    // Held for the whole frame. A second caller waits, since it would otherwise change the
    // background, screens and poses of the scene being drawn.
    std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    // Media come before the poses, and both before the request, so that the frame shows one
    // timeline time throughout.
    updateVideoBackground(timeSeconds, stop);
    updateDeviceScreens(timeSeconds, stop);
    poseScene(timeSeconds);
    support::throwIfCancelled(stop);
    engine::RenderRequest request;
    // The output has the canvas size. The background raster may be slightly different in size and
    // must not be used here.
    request.width = pixels(canvasSize_.width);
    request.height = pixels(canvasSize_.height);
    request.format = engine::PixelFormat::rgba8SRGB;
    request.multisampling = antialiasing ? engine::Multisampling::x4 : engine::Multisampling::none;
    request.time = timeSeconds;
    request.pointOfView = cameraNode_;
    // Against the 95 MiB a whole 1080p frame would take, 24 MiB is about a quarter, so such a
    // frame draws in roughly four bands.
    request.multisampledSceneBudget = kMultisampledSceneBudget;
    engine::ImageData frame;
    try {
        frame = renderer_->renderImage(*scene_, request);
    } catch (const engine::EngineFailure&) {
        throw FinalRenderFailures::snapshotFailure();
    }
    // The renderer can return without throwing and still give no usable picture, so the result is
    // checked before it is handed out.
    if (!frame.isValid() || frame.width < 1) {
        throw FinalRenderFailures::snapshotFailure();
    }
    // A stop that arrives during drawing discards the finished frame, so the caller never receives
    // one after asking to stop in time.
    support::throwIfCancelled(stop);
    return frame;
}

}  // namespace mirel::render
