/*
 * Calls the installer's static functions directly, with no controller or scheduler, so each effect
 * is visible as soon as the call returns. The tests cover when settings amount to one colour, how
 * lighting becomes contents for a probe, how the probe node is added, updated and removed, and
 * what a reset clears. Probe and lighting nodes are found by name, so the scenes also hold nodes
 * at other depths to pin down how far each search reaches.
 */
#include <gtest/gtest.h>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentInstaller.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::canvas {
namespace {

using Installer = WorkspaceSceneEnvironmentInstaller;
using scene::SceneEnvironmentMode;
using scene::SceneEnvironmentSettings;

// The base case with both ends equal. Tests change one property of it at a time, so a different
// result can only come from that property.
SceneEnvironmentSettings flatLinear() {
    SceneEnvironmentSettings settings;
    settings.mode = SceneEnvironmentMode::linear;
    settings.linear.startColor = {0.2, 0.4, 0.6, 1};
    settings.linear.endColor = {0.2, 0.4, 0.6, 1};
    return settings;
}

std::shared_ptr<engine::Image> picture() {
    engine::ImageData data;
    data.width = 2;
    data.height = 1;
    // 2 * 1 pixels at 4 bytes each give the 8 bytes.
    data.bytes.assign(8, 255);
    return engine::Image::make(data);
}

TEST(WorkspaceSceneEnvironmentInstallerTest, OnlyAnExactlyFlatPlainLinearGradientIsASolidColour) {
    const auto solid = Installer::solidColorContents(flatLinear());
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->source, engine::EnvironmentSource::color);
    EXPECT_EQ(solid->color, engine::Color::fromSRGB(0.2f, 0.4f, 0.6f, 1));

    // Each variant breaks one condition: the ends differ only in alpha (1 against 0.5), noise is
    // on, the gradient is three-dimensional, or the mode is not linear although both ends still
    // match.
    auto alpha = flatLinear();
    alpha.linear.endColor.alpha = 0.5;
    auto noisy = flatLinear();
    noisy.linear.noiseEnabled = true;
    auto panorama = flatLinear();
    panorama.linear.isThreeDimensional = true;
    auto preset = flatLinear();
    preset.mode = SceneEnvironmentMode::environmentPreset;
    for (const auto& settings : {alpha, noisy, panorama, preset}) {
        EXPECT_FALSE(Installer::solidColorContents(settings));
    }
}

TEST(WorkspaceSceneEnvironmentInstallerTest, ProbeContentsTurnAColourIntoAPicture) {
    const auto colour =
        engine::LightingEnvironment::ofColor(engine::Color::fromSRGB(1, 0.5f, 0, 1));
    const auto contents = Installer::probeContents(colour);
    ASSERT_EQ(contents.source, engine::EnvironmentSource::equirectangular);
    const auto data = contents.image->snapshot().data;
    ASSERT_TRUE(data);
    EXPECT_EQ(data->width, 2);
    EXPECT_EQ(data->height, 1);
    // Two identical pixels. The green value 0.5 becomes 0.5 * 255 = 127.5, stored as 128.
    EXPECT_EQ(data->bytes, (std::vector<std::uint8_t>{255, 128, 0, 255, 255, 128, 0, 255}));

    const auto image = engine::LightingEnvironment::ofEquirectangular(picture());
    // Lighting that is already a picture passes through unchanged, and empty lighting stays empty.
    EXPECT_EQ(Installer::probeContents(image), image);
    EXPECT_EQ(Installer::probeContents({}), engine::LightingEnvironment{});
}

TEST(WorkspaceSceneEnvironmentInstallerTest, ReflectionProbeNodeFollowsTheSettings) {
    engine::Scene scene;
    scene.lightingEnvironment = engine::LightingEnvironment::ofEquirectangular(picture());
    // A node of the same name deeper in the tree is neither updated nor removed.
    auto& holder = scene.root().addChild(engine::Node::make("holder"));
    auto& nested = holder.addChild(engine::Node::make("reflection probe"));

    SceneEnvironmentSettings settings;
    settings.reflectionProbeEnabled = true;
    // The setting counts in thousandths: 200 gives an intensity of 0.2 and 1000 further down gives
    // 1.
    settings.reflectionProbeIntensity = 200;
    Installer::synchronizeReflectionProbe(settings, scene);
    engine::Node* probe = scene.root().childNode("reflection probe", false);
    ASSERT_NE(probe, nullptr);
    EXPECT_NE(probe, &nested);
    // The nested node has the right name but is not a direct child of the root, so it must not
    // receive a probe.
    EXPECT_FALSE(nested.reflectionProbe);
    // Compared exactly. 0x1p-19f is 2 to the power of -19, about 0.0000019, so z is tiny but not
    // zero.
    EXPECT_EQ(probe->position, (engine::Vector3{0, 0.6548421f, 0x1p-19f}));
    EXPECT_EQ(probe->scale, (engine::Vector3{100, 100, 100}));
    ASSERT_TRUE(probe->reflectionProbe);
    EXPECT_FLOAT_EQ(probe->reflectionProbe->intensity, 0.2f);
    EXPECT_TRUE(probe->reflectionProbe->parallaxCorrection);
    EXPECT_EQ(probe->reflectionProbe->extent, engine::Box::fromCorners({-5, -5, -5}, {5, 5, 5}));
    EXPECT_EQ(probe->reflectionProbe->environment.image, scene.lightingEnvironment.image);

    // Updating keeps the one node.
    settings.reflectionProbeIntensity = 1000;
    Installer::synchronizeReflectionProbe(settings, scene);
    // The same pointer as before, so the node was updated in place and pointers to it stay valid.
    EXPECT_EQ(scene.root().childNode("reflection probe", false), probe);
    EXPECT_FLOAT_EQ(probe->reflectionProbe->intensity, 1);
    // The holder and the probe. A third child would mean that the update had added a second probe.
    EXPECT_EQ(scene.root().children().size(), 2u);

    const auto colour = engine::LightingEnvironment::ofColor(engine::Color::white());
    // Applies the same conversion as probeContents: the colour arrives at the probe as a picture.
    Installer::synchronizeProbeEnvironment(colour, scene);
    EXPECT_EQ(probe->reflectionProbe->environment.source,
              engine::EnvironmentSource::equirectangular);

    settings.reflectionProbeEnabled = false;
    Installer::synchronizeReflectionProbe(settings, scene);
    EXPECT_EQ(scene.root().childNode("reflection probe", false), nullptr);
    EXPECT_NE(holder.childNode("reflection probe", false), nullptr);
    // Without a probe node, synchronising its environment does nothing.
    Installer::synchronizeProbeEnvironment(colour, scene);
}

TEST(WorkspaceSceneEnvironmentInstallerTest, ResetClearsLightingProbeAndSimpleLighting) {
    engine::Scene scene;
    // An intensity of 3 makes it visible that reset also restores the default of 1, not just the
    // source.
    scene.lightingEnvironment = engine::LightingEnvironment::ofEquirectangular(picture(), 3);
    auto& holder = scene.root().addChild(engine::Node::make("holder"));
    // Placed below the holder, so reset has to search the whole tree for this name rather than
    // only the root's children.
    holder.addChild(engine::Node::make("Mirel Simple Lighting"));
    SceneEnvironmentSettings settings;
    Installer::synchronizeReflectionProbe(settings, scene);
    Installer::reset(scene);
    EXPECT_EQ(scene.lightingEnvironment.source, engine::EnvironmentSource::none);
    EXPECT_EQ(scene.lightingEnvironment.intensity, 1);
    EXPECT_EQ(scene.root().childNode("reflection probe", false), nullptr);
    EXPECT_EQ(scene.root().childNode("Mirel Simple Lighting", true), nullptr);
    // Only the named node is removed; its parent stays in place.
    EXPECT_EQ(scene.root().childNode("holder", false), &holder);
}

}  // namespace
}  // namespace mirel::canvas
