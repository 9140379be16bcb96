#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Engine/RenderTestSupport.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLTexture.h"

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

TEST(RenderDepth, BothMappingsDrawTheSameFrameThroughEveryPassThatReadsDepth) {
    // A lit sphere casting a shadow on a floor, a panorama behind them, depth of field focused
    // on the sphere and camera motion blur: each pass that reads or writes depth, drawn with
    // either mapping, gives the same picture.
    const test::TestMesh ball = test::sphere(0.5f, 16, 24);
    const test::TestMesh floor = test::rectangle(-3, -3, 3, 3);
    std::vector<float> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            pixels.insert(pixels.end(),
                          {0.1f * static_cast<float>(x), 0.2f, 0.25f * static_cast<float>(y), 1});
        }
    }
    struct Frame {
        LinearImage image;
        float maximumDifference(const Frame& other) const {
            float largest = 0;
            for (size_t i = 0; i < image.rgba.size(); ++i) {
                largest = std::max(largest, std::abs(image.rgba[i] - other.image.rgba[i]));
            }
            return largest;
        }
    };
    const auto draw = [&](DepthMapping mapping) {
        RenderHarness harness(mapping);
        const auto ballMesh = ball.upload();
        const auto floorMesh = floor.upload();
        GLTexture panorama = GLTexture::make2D(8, 4, GL_RGBA32F);
        panorama.upload(GL_RGBA, GL_FLOAT, pixels.data());
        panorama.setFilter(GL_LINEAR, GL_LINEAR);
        panorama.setWrap(GL_REPEAT, GL_CLAMP_TO_EDGE);
        FrameScene scene;
        scene.camera = test::cameraLookingAt({0.5f, 1.2f, 4}, {0, 0, 0});
        scene.camera.previousView = frame_math::lookAt({0.4f, 1.2f, 4}, {0, 0, 0}, {0, 1, 0});
        scene.camera.near = 0.05f;
        scene.camera.far = 40;
        scene.camera.effects.wantsDepthOfField = true;
        scene.camera.effects.focusDistance = 4.2f;
        scene.camera.effects.motionBlurIntensity = 1;
        scene.background.kind = FrameBackground::Kind::equirectangular;
        scene.background.texture = &panorama;
        FrameLight sun;
        sun.direction = {-0.3f, -1, -0.5f};
        sun.castsShadow = true;
        scene.lights.push_back(sun);
        SurfaceDraw sphere;
        sphere.mesh = ballMesh.get();
        sphere.material.baseColour = {0.8f, 0.3f, 0.2f, 1};
        sphere.radius = 0.5f;
        scene.surfaces.push_back(sphere);
        const Matrix4 lying = test::translation(0, -0.5f, 0) *
                              Matrix4::rotation(Quaternion::fromAxisAngle({1, 0, 0}, -1.5707963f));
        SurfaceDraw ground;
        ground.mesh = floorMesh.get();
        ground.world = lying;
        ground.previousWorld = lying;
        ground.material.baseColour = {0.6f, 0.6f, 0.6f, 1};
        ground.radius = 4.3f;
        scene.surfaces.push_back(ground);
        return Frame{harness.renderLinear(scene, 80, 60, 4)};
    };
    const Frame reversed = draw(DepthMapping::reversed);
    const Frame conventional = draw(DepthMapping::conventional);
    EXPECT_LT(reversed.maximumDifference(conventional), 0.01f);
    // The frame is not empty: sphere, floor and panorama all show.
    EXPECT_GT(reversed.image.at(40, 30, 0), reversed.image.at(40, 30, 2));
}

// Behind a panorama the scene colour is not cleared: the panorama paints what the surfaces leave.
// Nothing of an earlier frame may show through, neither where its surface stood nor under a
// surface that writes depth but no colour (which keeps the transparent clear).
TEST(RenderDepth, APanoramaFrameShowsNothingOfTheFrameBefore) {
    const test::TestMesh square = test::rectangle(-1, -1, 1, 1);
    const std::vector<float> pixels(8 * 4 * 4, 0.5f);
    for (const int samples : {1, 4}) {
        RenderHarness harness;
        const auto mesh = square.upload();
        GLTexture panorama = GLTexture::make2D(8, 4, GL_RGBA32F);
        panorama.upload(GL_RGBA, GL_FLOAT, pixels.data());
        panorama.setFilter(GL_LINEAR, GL_LINEAR);
        FrameScene scene;
        scene.camera = test::cameraLookingAt({0, 0, 4}, {0, 0, 0});
        scene.background.kind = FrameBackground::Kind::equirectangular;
        scene.background.texture = &panorama;
        scene.surfaces.push_back(flatSurface(mesh.get(), {1, 0, 0, 1}, Matrix4::identity()));
        const LinearImage first = harness.renderLinear(scene, 32, 32, samples);
        ASSERT_FLOAT_EQ(first.at(16, 16, 0), 1) << samples;

        scene.surfaces.clear();
        const LinearImage empty = harness.renderLinear(scene, 32, 32, samples);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(empty.at(16, 16, c), empty.at(1, 1, c), 1e-3f) << samples << " " << c;
        }

        scene.surfaces = {flatSurface(mesh.get(), {1, 0, 0, 1}, Matrix4::identity())};
        harness.renderLinear(scene, 32, 32, samples);
        SurfaceDraw occluder = flatSurface(mesh.get(), {0, 1, 0, 1}, Matrix4::identity());
        occluder.material.colourWrite = {false, false, false, false};
        scene.surfaces = {occluder};
        const LinearImage occluded = harness.renderLinear(scene, 32, 32, samples);
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(occluded.at(16, 16, c), 0) << samples << " " << c;
        }
        EXPECT_GT(occluded.at(1, 1, 3), 0.5f) << samples;
    }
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
