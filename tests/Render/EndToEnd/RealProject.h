#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Render/Audio/AudioProjectFixture.h"

// A project as a user makes one, rendered by the offline renderer the application builds.
namespace mirel::render::testing::endToEnd {

// The whole offline renderer on the real canvas building blocks: the shipped device catalog and
// environment presets, the shared render resources (environment resolver, sky factory, video
// sources), the render sessions, encoders, muxer, validators and staged transactions.
class RealOfflineRenderer {
public:
    RealOfflineRenderer();
    RenderOutputEngine& engine() { return renderer_.engine(); }
    // The frame renderer the engine's sessions come from (the preview stills use it too).
    FinalFrameRendering& frames() { return frameRenderer_; }

    // Loads the label fonts once per process with the leak checker looking away: fontconfig keeps
    // a few blocks of its configuration unreachable once it is loaded. Call from SetUpTestSuite.
    static void loadFontsOnce();

private:
    catalog::BundledDeviceCatalogFastIndex devices_;
    catalog::BundledDeviceModelResolver models_{devices_};
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex_;
    catalog::BundledEnvironmentPresetCatalogProvider presets_{presetIndex_};
    FinalRenderResources resources_{presets_};
    FinalCanvasAssembly assembly_{models_};
    FinalCanvasBackdrop backdrop_{resources_};
    FinalResourcesVideoSourcing videos_{resources_};
    FinalFrameRenderer frameRenderer_{{assembly_, backdrop_, videos_}};
    OfflineRenderer renderer_{frameRenderer_};
};

enum class RealBackground { gradient, image, transparent };

// A project package: the shipped phone showing a test picture (four coloured quadrants) and the
// shipped watch showing a shipped wallpaper, side by side; a linear gradient, an imported
// picture or a transparent background; a studio environment preset; a camera clip that swings
// around the devices over the whole canvas; a label; and background music with one click. Every
// imported file lies in the package with a record of its real size and digest.
class RealProject {
public:
    struct Canvas {
        int width = 160;
        int height = 120;
        double frameRate = 30;
        double seconds = 0.4;
        std::string colorSpace = "sRGB";
        double clickSeconds = 0.2;
    };

    RealProject(const std::filesystem::path& folder, const Canvas& canvas,
                RealBackground background);

    const std::filesystem::path& package() const { return project_.package(); }
    scene::SceneDocument& document() { return project_.document(); }

private:
    void addDevices();
    void setBackground(RealBackground background);
    void animateCamera(double seconds);
    // Copies `source` into the package as an imported image for `destination` and records it;
    // answers its media settings.
    scene::SceneBackgroundMediaSettings importImage(
        const std::filesystem::path& source, const std::string& assetID,
        scene::SceneProjectMediaDestination destination,
        const std::optional<scene::SceneDeviceScreenTarget>& screenTarget = std::nullopt);

    mirel::testing::audio::AudioProject project_;
    std::filesystem::path scratch_;
};

}  // namespace mirel::render::testing::endToEnd
