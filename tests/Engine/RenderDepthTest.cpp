#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Engine/RenderTestSupport.h"
#include "Mirel/Engine/GL/GL.h"

namespace mirel::engine {
namespace {

using test::LinearImage;
using test::RenderHarness;

// An unlit rectangle of one colour.
SurfaceDraw flatSurface(const GPUMesh* mesh, std::array<float, 4> colour, Matrix4 world) {
    SurfaceDraw s;
    s.mesh = mesh;
    s.world = world;
    s.previousWorld = world;
    s.material.model = SurfaceMaterial::Model::constant;
    s.material.baseColour = colour;
    s.centre = world.translationPart();
    s.radius = 1;
    return s;
}

struct ScreenUnderGlass {
    float distance = 4;
    float yawDegrees = 0;
    bool glassFirst = false;
    int samples = 1;
};

struct Coverage {
    int glass = 0;   // pixels showing the glass (green)
    int screen = 0;  // pixels where any of the screen (red) shows through
};

// A device's screen (red) under its glass (green) 0.0096 units in front of it, turned by a yaw,
// seen through a camera with a 0.01 near plane that frames the glass at any distance. The glass
// is larger than the screen, so no pixel may show the screen.
Coverage render(RenderHarness& harness, const ScreenUnderGlass& c) {
    const test::TestMesh glass = test::rectangle(-1, -1, 1, 1);
    const test::TestMesh screen = test::rectangle(-0.9f, -0.9f, 0.9f, 0.9f);
    const auto glassMesh = glass.upload();
    const auto screenMesh = screen.upload();
    const Matrix4 turn =
        Matrix4::rotation(Quaternion::fromAxisAngle({0, 1, 0}, c.yawDegrees * 3.14159265f / 180));
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0, 0, c.distance}, {0, 0, 0}, 120 / c.distance);
    scene.camera.near = 0.01f;
    scene.camera.far = 1000;
    const SurfaceDraw glassDraw =
        flatSurface(glassMesh.get(), {0, 1, 0, 1}, turn * test::translation(0, 0, 0.0096f));
    const SurfaceDraw screenDraw = flatSurface(screenMesh.get(), {1, 0, 0, 1}, turn);
    scene.surfaces =
        c.glassFirst ? std::vector{glassDraw, screenDraw} : std::vector{screenDraw, glassDraw};
    const int size = 96;
    const LinearImage image = harness.renderLinear(scene, size, size, c.samples);
    Coverage coverage;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            coverage.screen += image.at(x, y, 0) > 0.002f ? 1 : 0;
            coverage.glass += image.at(x, y, 1) > 0.5f ? 1 : 0;
        }
    }
    return coverage;
}

std::string describe(const ScreenUnderGlass& c) {
    return "distance " + std::to_string(c.distance) + ", yaw " + std::to_string(c.yawDegrees) +
           (c.glassFirst ? ", glass drawn first" : ", screen drawn first") + ", " +
           std::to_string(c.samples) + " samples";
}

TEST(RenderDepth, GlassJustInFrontOfAScreenHidesItFromNearAndFar) {
    RenderHarness harness;
    // The software renderer offers clip control; without it the frame falls back to the
    // conventional mapping and this test would not see the difference.
    ASSERT_EQ(harness.pipeline().depthMapping(), DepthMapping::reversed);
    for (const float distance : {4.0f, 64.0f, 200.0f}) {
        for (const float yaw : {0.0f, 60.0f}) {
            for (const bool glassFirst : {false, true}) {
                for (const int samples : {1, 4}) {
                    const ScreenUnderGlass c{distance, yaw, glassFirst, samples};
                    const Coverage coverage = render(harness, c);
                    EXPECT_GT(coverage.glass, 2500) << describe(c);
                    EXPECT_EQ(coverage.screen, 0) << describe(c);
                }
            }
        }
    }
}

TEST(RenderDepth, TheConventionalMappingLetsTheScreenThroughWhereReversedDepthDoesNot) {
    // The fallback mapping, at a distance a device is framed from, runs out of depth precision
    // close to 1 and shows the screen in stripes; reversed depth keeps the two apart.
    RenderHarness conventional(DepthMapping::conventional);
    ASSERT_EQ(conventional.pipeline().depthMapping(), DepthMapping::conventional);
    RenderHarness reversed;
    for (const float yaw : {0.0f, 60.0f}) {
        const ScreenUnderGlass c{64, yaw, true, 1};
        EXPECT_GT(render(conventional, c).screen, 500) << describe(c);
        EXPECT_EQ(render(reversed, c).screen, 0) << describe(c);
    }
    // Near the glass both mappings resolve it.
    EXPECT_EQ(render(conventional, {4, 60, true, 1}).screen, 0);
}

TEST(RenderDepth, AFrameLeavesTheContextsClipRangeAsItFoundIt) {
    // A view's context is shared with the toolkit's own drawing.
    RenderHarness harness;
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0, 0, 4}, {0, 0, 0});
    harness.renderLinear(scene, 8, 8);
    GLint mode = 0;
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &mode);
    EXPECT_EQ(mode, GL_NEGATIVE_ONE_TO_ONE);
}

}  // namespace
}  // namespace mirel::engine
