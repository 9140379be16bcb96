/*
 * Test doubles for a render session: they replace screens, joints, labels, backdrops and video
 * with flat colours and log what the session asked for. FakeAssembly and FakeVideos hand out small
 * helpers that hold a plain reference back to their maker, so the maker must outlive them and a
 * test reads the logs from it. Device models are the exception: they are resolved and loaded from
 * the real resource folder. Colour carries information through the chain: a video frame's red
 * channel encodes its time, and media composition spreads the source's first pixel over the
 * output, so the requested time can be read from the resulting background. The functions at the
 * end build matching scene documents and asset records.
 */
#include "Render/Session/SessionFakes.h"

#include <algorithm>
#include <stdexcept>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::testing {
namespace {

// Puts the loaded asset under a named root and writes each screen install to the owning
// FakeAssembly; no texture is touched.
class FakeInstallation final : public FinalScreenInstalling {
public:
    FakeInstallation(std::unique_ptr<engine::Node> asset,
                     const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
                     FakeAssembly& owner)
        : root_(engine::Node::make("MirelDevicePresentation")),
          surfaces_(descriptor.screenSurfaces),
          owner_(owner) {
        root_->addChild(std::move(asset));
    }
    // Gives the root away, so it works once: a second call returns null.
    std::unique_ptr<engine::Node> takePresentationRoot() override { return std::move(root_); }
    const std::vector<catalog::ValidatedBundledDeviceScreenSurface>& surfaces() const override {
        return surfaces_;
    }
    // Reports any surface as bound, even an ID that is not among the descriptor's surfaces.
    bool isBound(const std::string&) const override { return true; }
    void applyBodyOrientation(const scene::SceneDeviceInstance&) override {}
    // Keeps only the surface and the pixel size; the image itself is not retained, unlike in
    // installPlaced, which stores the shared frame so its pixels can be checked later.
    void install(const engine::ImageData& image, const std::string& surfaceID,
                 scene::SceneDeviceScreenOrientation) override {
        owner_.screenInstalls.push_back({surfaceID, {image.width, image.height}});
    }
    void installPlaced(std::shared_ptr<const engine::ImageData> frame, const std::string& surfaceID,
                       scene::SceneDeviceScreenOrientation,
                       const canvas::WorkspaceSceneMediaPlacement& placement,
                       std::optional<engine::Color> backing) override {
        owner_.placedInstalls.push_back(
            {surfaceID, {frame->width, frame->height}, placement, backing, frame});
    }

private:
    std::unique_ptr<engine::Node> root_;
    std::vector<catalog::ValidatedBundledDeviceScreenSurface> surfaces_;
    FakeAssembly& owner_;
};

class FakeArticulation final : public FinalArticulating {
public:
    explicit FakeArticulation(FakeAssembly& owner) : owner_(owner) {}
    void apply(const std::map<std::string, double>& values) override {
        owner_.articulationValues.push_back(values);
    }

private:
    FakeAssembly& owner_;
};

// Shows labels as an empty container node, as the canvas controller attaches its labels.
class FakeLabels final : public FinalLabelControlling {
public:
    // One non-empty slot is enough to install; settings with no slots count as empty and clear.
    // Repeated calls reuse the existing container, so the root never gets a second one until
    // clear() has run.
    FinalLabelOutcome synchronize(const scene::SceneDirectionalLabelSettings& settings,
                                  engine::Node&, engine::Node& rootNode) override {
        bool empty = true;
        for (const auto& slot : settings.slots) {
            empty = empty && slot.text.empty();
        }
        if (empty) {
            clear();
            return FinalLabelOutcome::cleared;
        }
        if (container_ == nullptr) {
            container_ = &rootNode.addChild(engine::Node::make("MirelDirectionalLabels"));
        }
        return FinalLabelOutcome::installed;
    }
    void clear() override {
        if (container_ != nullptr) {
            container_->removeFromParent();
            container_ = nullptr;
        }
    }

private:
    // Not owned: the node belongs to the tree it was added to. Null means no labels are shown,
    // which is why clear() resets it and may be called repeatedly.
    engine::Node* container_ = nullptr;
};

// Holds no state of its own. Range, shape, frame size and failure flag are read from FakeVideos at
// each call, so changing them there also affects sources already handed out.
class FakeVideoSource final : public FinalVideoSource {
public:
    explicit FakeVideoSource(FakeVideos& owner) : owner_(owner) {}
    scene::SceneVideoPlaybackSourceRange sourceRange() const override { return owner_.range; }
    std::optional<FinalVideoFrameShape> frameShape() const override { return owner_.toldShape; }
    engine::ImageData image(double time, std::stop_token) override {
        {
            // The request is logged before the failure check, so a decode that throws still
            // appears in requestedTimes.
            const std::lock_guard lock(owner_.mutex);
            owner_.requestedTimes.push_back(time);
        }
        if (owner_.decodingFails) {
            throw std::runtime_error("undecodable frame");
        }
        // Red tells the time: 1.5 gives 75 and 2.0 gives 100. Times must stay from 0 to below
        // 5.12, where the product still fits in a byte.
        return solidImage(owner_.frameWidth, owner_.frameHeight,
                          static_cast<std::uint8_t>(time * 50), 128, 128);
    }
    FinalVideoFrame frame(double time, std::stop_token stop,
                          std::optional<FinalVideoFrameRegion> region) override {
        {
            // The lock ends with this block because image() takes the same mutex. A call thus logs
            // its region and its time in two separate steps, and with parallel calls equal
            // positions in the two lists may belong to different frames.
            const std::lock_guard lock(owner_.mutex);
            // Four zeros stand for a request without a region, that is, for the whole frame.
            owner_.requestedRegions.push_back(
                region ? std::array{region->left, region->top, region->width, region->height}
                       : std::array{0, 0, 0, 0});
        }
        engine::ImageData shown = image(time, stop);
        if (!region) {
            return {std::move(shown), owner_.opaqueFrames};
        }
        // Clamped to the frame, as a decoder's source does with a region of another shape.
        const int left = std::clamp(region->left, 0, owner_.frameWidth - 1);
        const int top = std::clamp(region->top, 0, owner_.frameHeight - 1);
        // The right edge is cut first, then the clamped left is subtracted. In a frame 100 wide,
        // left 90 with width 20 gives min(110, 100) - 90 = 10, and left -5 with width 20 gives 15
        // starting at 0.
        const int width = std::min(region->left + region->width, owner_.frameWidth) - left;
        const int height = std::min(region->top + region->height, owner_.frameHeight) - top;
        // The crop takes its red from the full frame, so it still encodes the same time. The full
        // frame size and the clamped offset go along to say where the crop lies.
        const std::uint8_t red = shown.bytes[0];
        return {solidImage(width, height, red, 128, 128),
                owner_.opaqueFrames,
                owner_.frameWidth,
                owner_.frameHeight,
                left,
                top};
    }

private:
    FakeVideos& owner_;
};

}  // namespace

// Climbs two levels from the fixtures path: root/tests/Fixtures leads to root/Resources/Devices. A
// trailing slash would use up one of the two steps.
std::filesystem::path shippedDevices() {
    return std::filesystem::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources" /
           "Devices";
}

// Appends four bytes per pixel, so the buffer holds width * height * 4 bytes; a zero size gives an
// empty one.
engine::ImageData solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::uint8_t a) {
    engine::ImageData image;
    image.width = width;
    image.height = height;
    image.format = engine::PixelFormat::rgba8SRGB;
    for (int i = 0; i < width * height; ++i) {
        image.bytes.insert(image.bytes.end(), {r, g, b, a});
    }
    return image;
}

// Members are initialised in declaration order, so index_ has to be declared before resolver_,
// which is built from it.
FakeAssembly::FakeAssembly() : index_(shippedDevices(), nullptr), resolver_(index_) {}

catalog::ValidatedBundledDeviceModelDescriptor FakeAssembly::resolveModel(
    const std::string& deviceID, std::stop_token stop) {
    return resolver_.resolveModel(deviceID, stop);
}

std::unique_ptr<engine::Node> FakeAssembly::loadDevice(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop) {
    // Checked before counting, so a cancelled request does not raise loads, while a file that
    // fails to load does.
    support::throwIfCancelled(stop);
    ++loads;
    return engine::GLBModelLoader::loadFile(descriptor.modelURL.string());
}

std::unique_ptr<FinalScreenInstalling> FakeAssembly::makeScreenInstallation(
    std::unique_ptr<engine::Node> assetNode,
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) {
    return std::make_unique<FakeInstallation>(std::move(assetNode), descriptor, *this);
}

std::unique_ptr<FinalArticulating> FakeAssembly::makeArticulationState(
    engine::Node&, const std::vector<scene::ValidatedBundledDeviceArticulation>&) {
    return std::make_unique<FakeArticulation>(*this);
}

void FakeAssembly::applyColor(const std::optional<catalog::ValidatedBundledDeviceColor>& color,
                              engine::Node&) {
    // Calls without a colour are logged as nullopt, which keeps one entry per call.
    colors.push_back(color ? std::optional<std::string>(color->id) : std::nullopt);
}

void FakeAssembly::applyAppearance(const scene::SceneDeviceAppearanceSettings&, engine::Node&) {}

void FakeAssembly::applyLensEffects(const scene::SceneCameraSettings::LensEffects&, float,
                                    engine::CameraEffects&) {}

std::unique_ptr<FinalLabelControlling> FakeAssembly::makeLabelController() {
    return std::make_unique<FakeLabels>();
}

std::optional<engine::ImageData> FakeBackdrop::gradientImage(const scene::SceneBackgroundSettings&,
                                                             int width, int height,
                                                             std::stop_token) {
    return solidImage(width, height, 0, 255, 0);
}

std::optional<engine::ImageData> FakeBackdrop::composeMedia(
    const engine::ImageData& source, const scene::SceneBackgroundMediaPresentation&,
    const scene::SceneBackgroundColor&, int width, int height,
    std::optional<double> verticalScrollProgress, std::stop_token stop) {
    // The first pixel is read below, so at least one full pixel is required. Cancelled or empty
    // input returns before logging, and composedProgress holds only compositions that produced an
    // image.
    if (stop.stop_requested() || source.bytes.size() < 4) {
        return std::nullopt;
    }
    composedProgress.push_back(verticalScrollProgress);
    return solidImage(width, height, source.bytes[0], source.bytes[1], source.bytes[2]);
}

std::shared_ptr<engine::Image> FakeBackdrop::skyTexture(const scene::SceneSkyBackgroundSettings&,
                                                        std::stop_token) {
    // Six 4x4 faces are filled as one 4x24 strip: 96 pixels either way. Only the height and face
    // count are then rewritten, so the byte count still matches the cube.
    engine::ImageData cube = solidImage(4, 24, 40, 80, 255);
    cube.height = 4;
    cube.faceCount = 6;
    return engine::Image::make(std::move(cube));
}

std::optional<FinalEnvironmentContents> FakeBackdrop::environmentImage(
    const scene::SceneEnvironmentSettings& settings,
    const std::optional<FinalMediaLocation>& imageFile, std::stop_token) {
    // Logged first, so failing and transparent requests are recorded too, including those without
    // a file.
    environmentFiles.push_back(imageFile);
    if (environmentFails) {
        throw FinalEnvironmentContentError("unreadable");
    }
    if (settings.mode == scene::SceneEnvironmentMode::transparent) {
        return std::nullopt;
    }
    return FinalEnvironmentContents{engine::Color{0.5f, 0.5f, 0.5f, 1}, nullptr, false};
}

std::optional<FinalEnvironmentContents> FakeBackdrop::reflectionProbeImage(
    const scene::SceneEnvironmentSettings&, std::stop_token) {
    return std::nullopt;
}

std::optional<engine::Color> FakeBackdrop::solidColorContents(
    const scene::SceneEnvironmentSettings&) {
    return std::nullopt;
}

// Can be repeated: the probe is looked up by name, so enabling twice leaves one node and disabling
// without one does nothing.
void FakeBackdrop::synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                              engine::Scene& scene) {
    engine::Node* probe = scene.root().childNode("reflection probe", false);
    if (!settings.reflectionProbeEnabled) {
        if (probe != nullptr) {
            probe->removeFromParent();
        }
        return;
    }
    if (probe == nullptr) {
        scene.root().addChild(engine::Node::make("reflection probe"));
    }
}

void FakeBackdrop::synchronizeProbeEnvironment(const FinalEnvironmentContents&, engine::Scene&) {
    ++probeContentsSet;
}

std::shared_ptr<FinalVideoSource> FakeVideos::backgroundVideoSource(const FinalMediaLocation&,
                                                                    std::stop_token) {
    return std::make_shared<FakeVideoSource>(*this);
}

scene::SceneDocument documentWithColor(double red, double green, double blue, double alpha,
                                       bool withDevice, std::int64_t width, std::int64_t height) {
    scene::SceneDocument document;
    document.projectID = "project_session";
    document.revision = 4;
    document.canvas.width = width;
    document.canvas.height = height;
    std::vector<scene::SceneDeviceInstance> devices;
    if (withDevice) {
        scene::SceneDeviceInstance phone;
        phone.id = "device_primary";
        phone.deviceID = "mirel.phone.standard";
        devices.push_back(phone);
    }
    // Runs with an empty list too, so a document without devices takes the same path. The
    // background is then applied to this result, which keeps both changes.
    document = scene::SceneDeviceProjection::applying(devices, document);
    scene::SceneBackgroundSettings background = scene::SceneBackgroundSettings::workspaceDefault();
    background.mode = scene::SceneBackgroundMode::color;
    background.color = {red, green, blue, alpha};
    return scene::SceneBackgroundProjection::applying(background, document);
}

scene::SceneBackgroundAssetRecord assetRecord(const std::string& id,
                                              scene::SceneBackgroundMediaKind kind,
                                              scene::SceneProjectMediaDestination destination,
                                              const std::string& extension) {
    scene::SceneBackgroundAssetRecord record;
    record.id = id;
    record.kind = kind;
    record.destination = destination;
    record.relativePath = "Assets/Backgrounds/" + id + "." + extension;
    // Follows the kind and not the extension argument, so callers have to pass an extension that
    // fits.
    record.contentTypeIdentifier =
        kind == scene::SceneBackgroundMediaKind::image ? "public.png" : "public.mpeg-4";
    record.byteCount = 1;
    // Has the length of a SHA-256 digest in hex, but is the same for each record and not computed
    // from any file.
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "operation_1";
    // Repeats the record's own id and kind so that the settings point back to this asset; playback
    // settings are added for video only.
    record.importedSettings.reference = {id, kind, scene::SceneBackgroundMediaOrigin::importedFile};
    if (kind == scene::SceneBackgroundMediaKind::video) {
        record.importedSettings.videoPlayback = scene::SceneBackgroundVideoPlayback{};
    }
    return record;
}

}  // namespace mirel::render::testing
