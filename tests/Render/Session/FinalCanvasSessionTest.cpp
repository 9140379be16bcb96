// The offline session on the canvas's real building blocks and the shared render resources: the
// shipped catalog, device scene cache, environment presets, gradient renderer and label
// controller, rendered off screen.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include "Mirel/Canvas/Labels/WorkspaceSceneLabelController.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalRenderSession.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Render/Session/SessionFakes.h"

namespace mirel::render {
namespace {

// The members are declared in dependency order: C++ initialises them from top to bottom, and most
// are built from one declared above. The device index feeds the resolver and through it the
// assembly; the preset index feeds the provider, then the shared resources, which both backdrop
// and videos use. GoogleTest makes a new fixture for each test, so the shared resources start
// afresh per test, while sessions within one test have them in common.
class CanvasSession : public ::testing::Test {
protected:
    // fontconfig keeps a few blocks of its configuration unreachable once it is loaded, once per
    // process; they are loaded here with the leak checker looking away.
    static void SetUpTestSuite() {
        // Declared first, so it is destroyed last: the scene and controller below are both built
        // and torn down while leak recording is still off.
        __lsan::ScopedDisabler disabled;
        engine::Scene scene;
        engine::Node& device = scene.root().addChild(engine::Node::make("device"));
        auto labels = scene::SceneDirectionalLabelSettings::workspaceDefault();
        labels.slots.at(0).text = "Mirel";
        canvas::WorkspaceSceneLabelController controller;
        controller.synchronize(labels, device, scene.root());
        controller.clear();
    }

    // The package path names no real folder, so documents passed here must not depend on files in
    // a package. The pixel positions tested below rely on the default size of 64 by 48.
    FinalRenderSession session(const scene::SceneDocument& document, OutputSize size = {64, 48}) {
        return FinalRenderSession(document, "/nonexistent", {assembly, backdrop, videos}, size, {});
    }

    catalog::BundledDeviceCatalogFastIndex devices{testing::shippedDevices(), nullptr};
    catalog::BundledDeviceModelResolver resolver{devices};
    // Takes the folder containing the shipped devices path, not that path itself.
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex{
        testing::shippedDevices().parent_path()};
    catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
    FinalRenderResources shared{presets};
    FinalCanvasAssembly assembly{resolver};
    FinalCanvasBackdrop backdrop{shared};
    FinalResourcesVideoSourcing videos{shared};
};

// Reads four bytes per pixel from rows without padding: in a 64 by 48 image, (63, 47) is pixel 47
// * 64 + 63 = 3071, at byte 12284 of 12288. The caller must keep x and y inside the image. Colour
// has some tolerance, alpha none.
bool isRed(const engine::ImageData& image, int x, int y) {
    const auto* p = image.bytes.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return p[0] > 240 && p[1] < 10 && p[2] < 10 && p[3] == 255;
}

TEST_F(CanvasSession, RendersTheShippedPhoneLitByItsEnvironment) {
    auto rendered = session(testing::documentWithColor(1, 0, 0, 1));
    const auto frame = rendered.image(0, true, {});
    EXPECT_TRUE(isRed(frame, 0, 0));
    EXPECT_TRUE(isRed(frame, 63, 47));
    EXPECT_FALSE(isRed(frame, 32, 24)) << "the phone stands in the centre";
    EXPECT_NE(rendered.scene().root().childNode("MirelDevicePresentation", true), nullptr);
}

// The geometries below `node` that a frame draws: those of shown nodes with some opacity.
std::vector<const engine::Geometry*> drawnGeometriesBelow(const engine::Node& node) {
    std::vector<const engine::Geometry*> result;
    // Returning here skips the whole subtree, so a visible child of a hidden node is not listed
    // either.
    if (node.isHidden || node.opacity <= 0) {
        return result;
    }
    if (node.geometry) {
        // The pointers own nothing and are valid only while the scene keeps its geometries.
        result.push_back(node.geometry.get());
    }
    for (const auto& child : node.children()) {
        const auto below = drawnGeometriesBelow(*child);
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}

// Once drawn, a session holds neither its devices' vertex data nor its environment picture, and
// draws every frame as its first; the next session, which reads both again, draws alike.
TEST_F(CanvasSession, AnExportLetsGoOfMeshesAndEnvironmentPictureOnceDrawnAndFramesStayAlike) {
    const auto document = testing::documentWithColor(1, 0, 0, 1);
    auto first = session(document);
    const auto frame = first.image(0, true, {});
    // The image object must remain, as the next line dereferences it; only its data is expected to
    // be gone.
    ASSERT_TRUE(first.scene().lightingEnvironment.image);
    EXPECT_EQ(first.scene().lightingEnvironment.image->snapshot().data, nullptr);
    const engine::Node* device = first.scene().root().childNode("MirelDevicePresentation", true);
    ASSERT_NE(device, nullptr);
    const auto geometries = drawnGeometriesBelow(*device);
    // With an empty list the loop below would pass without checking a single mesh.
    ASSERT_FALSE(geometries.empty());
    for (const engine::Geometry* geometry : geometries) {
        EXPECT_TRUE(geometry->meshReleased()) << geometry->name;
    }
    // These frames are drawn after the release, at the same time as the first, so their bytes must
    // match exactly.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(first.image(0, true, {}).bytes, frame.bytes);
    }
    // Built while the first session is still alive and on the same shared resources, so this also
    // shows that the release did not leave those unusable for others.
    auto next = session(document);
    EXPECT_EQ(next.image(0, true, {}).bytes, frame.bytes);
}

TEST_F(CanvasSession, GradientBackgroundsAndLabelsComeFromTheCanvas) {
    auto document = testing::documentWithColor(1, 0, 0, 1);
    auto background = scene::SceneBackgroundProjection::settings(document);
    background.mode = scene::SceneBackgroundMode::linear;
    document = scene::SceneBackgroundProjection::applying(background, document);
    auto labels = scene::SceneDirectionalLabelProjection::settings(document);
    labels.slots.at(0).text = "Mirel";
    // Applied to the document that already carries the gradient; starting from the original would
    // lose the background.
    document = scene::SceneDirectionalLabelProjection::applying(labels, document);

    auto rendered = session(document);
    // Checked before any frame is requested, so building the session alone must have turned the
    // linear gradient into an image background.
    EXPECT_EQ(rendered.scene().background.kind, engine::BackgroundKind::image);
    rendered.image(0.5, false, {});
    EXPECT_NE(rendered.scene().root().childNode("MirelDirectionalLabels", true), nullptr);
}

}  // namespace
}  // namespace mirel::render
