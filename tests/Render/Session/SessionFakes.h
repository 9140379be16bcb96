#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Session/FinalBackdropProviding.h"
#include "Mirel/Render/Session/FinalSceneAssembling.h"
#include "Mirel/Render/Session/FinalSceneBuildingBlocks.h"
#include "Mirel/Render/Session/FinalVideoFrameSourcing.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::render::testing {

std::filesystem::path shippedDevices();

// A solid RGBA8 image.
engine::ImageData solidImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             std::uint8_t a = 255);

// The shipped catalog's resolver and models, loaded with the engine's glTF loader; screens,
// articulations, appearance and labels recorded.
class FakeAssembly final : public FinalSceneAssembling {
public:
    FakeAssembly();
    catalog::ValidatedBundledDeviceModelDescriptor resolveModel(const std::string& deviceID,
                                                                std::stop_token stop) override;
    std::unique_ptr<engine::Node> loadDevice(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
        std::stop_token stop) override;
    std::unique_ptr<FinalScreenInstalling> makeScreenInstallation(
        std::unique_ptr<engine::Node> assetNode,
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) override;
    std::unique_ptr<FinalArticulating> makeArticulationState(
        engine::Node& assetNode,
        const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions) override;
    void applyColor(const std::optional<catalog::ValidatedBundledDeviceColor>& color,
                    engine::Node& deviceNode) override;
    void applyAppearance(const scene::SceneDeviceAppearanceSettings& settings,
                         engine::Node& deviceNode) override;
    void applyLensEffects(const scene::SceneCameraSettings::LensEffects& lensEffects,
                          float documentUnitScale, engine::CameraEffects& effects) override;
    std::unique_ptr<FinalLabelControlling> makeLabelController() override;

    // Every screen installation: surface id and the size of the composed image, in order.
    std::vector<std::pair<std::string, std::pair<int, int>>> screenInstalls;
    // Every video frame shown as it is: surface id, the frame's size and where it lies.
    struct PlacedInstall {
        std::string surfaceID;
        std::pair<int, int> size;
        canvas::WorkspaceSceneMediaPlacement placement;
        std::optional<engine::Color> backing;
        std::shared_ptr<const engine::ImageData> image;
    };
    std::vector<PlacedInstall> placedInstalls;
    std::vector<std::map<std::string, double>> articulationValues;
    std::vector<std::optional<std::string>> colors;
    int loads = 0;

private:
    catalog::BundledDeviceCatalogFastIndex index_;
    catalog::BundledDeviceModelResolver resolver_;
};

// Gradients and composition as solid images (composition takes the source's first pixel over
// nothing); a blue sky cube map; the environment answers a colour.
class FakeBackdrop final : public FinalBackdropProviding {
public:
    std::optional<engine::ImageData> gradientImage(const scene::SceneBackgroundSettings& settings,
                                                   int width, int height,
                                                   std::stop_token stop) override;
    std::optional<engine::ImageData> composeMedia(
        const engine::ImageData& source,
        const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, int width, int height,
        std::optional<double> verticalScrollProgress, std::stop_token stop) override;
    std::shared_ptr<engine::Image> skyTexture(const scene::SceneSkyBackgroundSettings& sky,
                                              std::stop_token stop) override;
    std::optional<FinalEnvironmentContents> environmentImage(
        const scene::SceneEnvironmentSettings& settings,
        const std::optional<FinalMediaLocation>& imageFile, std::stop_token stop) override;
    std::optional<FinalEnvironmentContents> reflectionProbeImage(
        const scene::SceneEnvironmentSettings& settings, std::stop_token stop) override;
    std::optional<engine::Color> solidColorContents(
        const scene::SceneEnvironmentSettings& settings) override;
    void synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                    engine::Scene& scene) override;
    void synchronizeProbeEnvironment(const FinalEnvironmentContents& contents,
                                     engine::Scene& scene) override;

    bool environmentFails = false;
    std::vector<std::optional<FinalMediaLocation>> environmentFiles;
    std::vector<std::optional<double>> composedProgress;
    int probeContentsSet = 0;
};

// A video of range start 0, duration 4 s whose frames are grey with the source time in
// milliseconds / 20 as their red value.
class FakeVideos final : public FinalVideoFrameSourcing {
public:
    std::shared_ptr<FinalVideoSource> backgroundVideoSource(const FinalMediaLocation& file,
                                                            std::stop_token stop) override;
    // Guards what the sources record: a session decodes its devices' frames side by side.
    std::mutex mutex;
    std::vector<double> requestedTimes;
    scene::SceneVideoPlaybackSourceRange range{0, 4};
    // Frames fail to decode (a plain error, as a decoder reports it).
    bool decodingFails = false;
    // The frames' size, and whether they are reported opaque (by default they are not known to
    // be, and are composed).
    int frameWidth = 4;
    int frameHeight = 4;
    bool opaqueFrames = false;
    // The shape the sources tell before decoding (by default none).
    std::optional<FinalVideoFrameShape> toldShape;
    // The part each frame was asked for (left, top, width, height; zeros for the whole frame).
    std::vector<std::array<int, 4>> requestedRegions;
};

// The three fakes together.
struct FakeResources {
    FakeAssembly assembly;
    FakeBackdrop backdrop;
    FakeVideos videos;
    FinalSceneBuildingBlocks resources() { return {assembly, backdrop, videos}; }
};

// A document of the given canvas with one shipped phone (the new-project default) unless
// `withDevice` is false, and an opaque background of the given sRGB colour.
scene::SceneDocument documentWithColor(double red, double green, double blue, double alpha,
                                       bool withDevice = true, std::int64_t width = 64,
                                       std::int64_t height = 48);

// A background asset record that passes the record validator (file facts are not checked).
scene::SceneBackgroundAssetRecord assetRecord(const std::string& id,
                                              scene::SceneBackgroundMediaKind kind,
                                              scene::SceneProjectMediaDestination destination,
                                              const std::string& extension);

}  // namespace mirel::render::testing
