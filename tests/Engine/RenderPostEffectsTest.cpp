#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Engine/RenderTestSupport.h"
#include "Mirel/Engine/Passes/DepthOfFieldPass.h"

namespace mirel::engine {
namespace {

using test::LinearImage;
using test::RenderHarness;

// An unlit rectangle of one colour.
SurfaceDraw flatSurface(const GPUMesh* mesh, float value, Matrix4 world = Matrix4::identity()) {
    SurfaceDraw s;
    s.mesh = mesh;
    s.world = world;
    s.previousWorld = world;
    s.material.model = SurfaceMaterial::Model::constant;
    s.material.baseColour = {value, value, value, 1};
    s.centre = world.translationPart();
    s.radius = 1;
    return s;
}

FrameScene uniformScene(float luminance) {
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0, 0, 0}, {0, 0, -1});
    scene.background.kind = FrameBackground::Kind::colour;
    scene.background.colour = {luminance, luminance, luminance, 1};
    return scene;
}

// A camera at `eye` looking at the origin over a blue background, lit by a sun.
FrameScene sunlitScene(Vector3 eye, bool shadow) {
    FrameScene scene;
    scene.camera = test::cameraLookingAt(eye, {0, 0, 0});
    scene.background.kind = FrameBackground::Kind::colour;
    scene.background.colour = {0.1f, 0.2f, 0.4f, 1};
    FrameLight sun;
    sun.direction = {-0.3f, -1, -0.5f};
    sun.castsShadow = shadow;
    scene.lights.push_back(sun);
    return scene;
}

// Pixels along row y whose red value lies strictly between 5% and 95% of `full`.
int rampWidth(const LinearImage& image, int y, float full) {
    int count = 0;
    for (int x = 0; x < image.width; ++x) {
        const float v = image.at(x, y, 0) / full;
        if (v > 0.05f && v < 0.95f) {
            ++count;
        }
    }
    return count;
}

// A rehearsal draws into images of its own: what the last frame left to read back stays, and the
// next frame is the one a pipeline that never rehearsed draws.
TEST(RenderPostEffects, ARehearsalLeavesTheFrameImageAsItWas) {
    RenderHarness rehearsing;
    RenderHarness plain;
    const LinearImage before = rehearsing.renderLinear(uniformScene(0.25f), 40, 30, 4);
    FrameRequest request;
    request.width = 40;
    request.height = 30;
    request.samples = 4;
    request.format = FrameTargets::OutputFormat::float16;
    rehearsing.pipeline().rehearse(uniformScene(0.75f), request);
    const std::vector<std::uint8_t> kept = rehearsing.pipeline().readBack();
    ASSERT_EQ(kept.size(), std::size_t{40 * 30 * 8}) << "4 half floats a pixel";
    EXPECT_EQ(LinearImage::from(kept, 40, 30).rgba, before.rgba);
    plain.renderLinear(uniformScene(0.25f), 40, 30, 4);
    EXPECT_EQ(rehearsing.renderLinear(uniformScene(0.5f), 40, 30, 4).rgba,
              plain.renderLinear(uniformScene(0.5f), 40, 30, 4).rgba);
}

TEST(RenderPostEffects, VignetteFallsOffRadiallyAsItsFormulaSays) {
    RenderHarness harness;
    FrameScene scene = uniformScene(1);
    scene.camera.effects.vignettingPower = 1.5f;
    scene.camera.effects.vignettingIntensity = 0.8f;
    const int size = 65;
    const auto image = harness.renderLinear(scene, size, size);
    for (const int x : {32, 40, 48, 56, 64}) {
        const float u = (static_cast<float>(x) + 0.5f) / size - 0.5f;
        const float v = 0.5f / size;
        const float r2 = (u * u + v * v) * 2;
        const float expected = std::pow(1 - 0.8f * r2, 1.5f);
        EXPECT_NEAR(image.at(x, 32, 0), expected, 0.004f) << x;
    }
    // Symmetric about the centre and monotonic outward along the diagonal.
    EXPECT_NEAR(image.at(5, 5, 0), image.at(59, 59, 0), 0.002f);
    for (int i = 32; i < 63; ++i) {
        EXPECT_GE(image.at(i, i, 0) + 1e-3f, image.at(i + 1, i + 1, 0));
    }
}

// The tone curve of the HDR path, on luminance after exposure (see ToneMapping.glsl).
float toneCurve(float luminance, float whitePoint = 1) {
    const float x = luminance / whitePoint;
    return std::min(x * (1 + x / 16) / (1 + x), 1.0f);
}

TEST(RenderPostEffects, HDRExposesTheLogAverageLuminanceToTheAverageGrey) {
    RenderHarness harness;
    // With or without adaptation, any uniform scene is exposed to the average grey, shifted by
    // the exposure offset, before the curve.
    struct Case {
        bool adaptation;
        float luminance;
        float grey;
        float offset;
    };
    for (const Case c :
         {Case{true, 0.05f, 0.18f, 0}, Case{true, 20, 0.4f, 0}, Case{false, 0.05f, 0.1f, 0},
          Case{false, 1, 0.18f, 0}, Case{false, 20, 0.4f, 0}, Case{false, 3, 0.18f, 1}}) {
        FrameScene scene = uniformScene(c.luminance);
        scene.camera.effects.wantsHDR = true;
        scene.camera.effects.wantsExposureAdaptation = c.adaptation;
        scene.camera.effects.averageGray = c.grey;
        scene.camera.effects.exposureOffset = c.offset;
        const float expected = toneCurve(c.grey * std::exp2(c.offset));
        EXPECT_NEAR(harness.renderLinear(scene, 16, 16).at(8, 8, 1), expected, expected * 0.01f)
            << c.adaptation << " " << c.luminance << " " << c.grey << " " << c.offset;
    }
}

TEST(RenderPostEffects, HDRRollsHighlightsOffKeepingTheirHue) {
    RenderHarness harness;
    const test::TestMesh stripMesh = test::rectangle(-0.25f, -5, 0.25f, 5);
    const auto strip = stripMesh.upload();
    // A grey backdrop and a strip of gold at growing brightness in front of it.
    const std::array<float, 3> gold{1.0f, 0.71f, 0.29f};
    const auto render = [&](bool hdr, float brightness, float whitePoint = 1) {
        FrameScene scene = uniformScene(0.18f);
        scene.camera.effects.wantsHDR = hdr;
        scene.camera.effects.whitePoint = whitePoint;
        SurfaceDraw s = flatSurface(strip.get(), 1, test::translation(0, 0, -2));
        s.material.baseColour = {gold[0] * brightness, gold[1] * brightness, gold[2] * brightness,
                                 1};
        scene.surfaces.push_back(s);
        const auto image = harness.renderLinear(scene, 32, 32);
        return std::array<float, 3>{image.at(16, 16, 0), image.at(16, 16, 1), image.at(16, 16, 2)};
    };
    // With default settings HDR is not the identity: the highlight is rolled off below 1.
    const auto plain = render(false, 0.8f);
    const auto mapped = render(true, 0.8f);
    EXPECT_GT(std::abs(plain[0] - mapped[0]), 0.02f);
    float previous = 0;
    for (const float brightness : {0.5f, 1.0f, 2.0f, 4.0f, 8.0f}) {
        const auto c = render(true, brightness);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_LE(c[static_cast<size_t>(channel)], 1.0f + 1e-3f) << brightness;
        }
        EXPECT_GT(c[0], previous) << brightness;  // monotonic
        previous = c[0];
        // Hue kept: blue stays where it was relative to red, where clipping per channel would
        // pull it up; only the brightest highlight starts to pale towards white.
        if (brightness <= 4) {
            EXPECT_NEAR(c[2] / c[0], gold[2] / gold[0], 0.03f) << brightness;
        }
    }
    // Clipping per channel (HDR off) turns the same bright gold pale.
    const auto clipped = render(false, 3.0f);
    EXPECT_GT(clipped[2] / clipped[0], 0.8f);
    // A lower white point brightens the highlight.
    EXPECT_GT(render(true, 1.0f, 0.5f)[0], render(true, 1.0f, 1.0f)[0] + 0.05f);
}

// A display's picture is its own light: HDR exposes and tone-maps the frame around it and leaves
// its pixels as they are, whichever path the frame takes to tone mapping (multisampled or not,
// through a resolve for depth of field, motion blur or the colour fringe). A clear glass over the
// display adds its reflection without taking the display's share away.
TEST(RenderPostEffects, HDRLeavesADisplaysPictureAsItIs) {
    RenderHarness harness;
    const test::TestMesh leftMesh = test::rectangle(-1.5f, -1, -0.5f, 1);
    const test::TestMesh rightMesh = test::rectangle(0.5f, -1, 1.5f, 1);
    const auto left = leftMesh.upload();
    const auto right = rightMesh.upload();
    const std::array<float, 3> gold{0.8f, 0.5f, 0.2f};
    struct Case {
        const char* name;
        int samples;
        void (*effects)(CameraEffects&);
    };
    const Case cases[] = {
        {"plain", 1, [](CameraEffects&) {}},
        {"multisampled", 4, [](CameraEffects&) {}},
        {"depth of field", 4,
         [](CameraEffects& e) {
             e.wantsDepthOfField = true;
             e.focusDistance = 2;
             e.fStop = 22;
         }},
        {"motion blur", 4, [](CameraEffects& e) { e.motionBlurIntensity = 1; }},
        {"colour fringe", 1,
         [](CameraEffects& e) {
             e.colorFringeStrength = 0.2f;
             e.colorFringeIntensity = 1;
         }},
    };
    for (const Case& c : cases) {
        // A dark backdrop, which HDR brightens; the same gold as a display (left, under clear
        // glass) and as a plain unlit surface (right).
        FrameScene scene = uniformScene(0.02f);
        scene.camera.effects.wantsHDR = true;
        c.effects(scene.camera.effects);
        SurfaceDraw display = flatSurface(left.get(), 1, test::translation(0, 0, -2));
        display.material.baseColour = {gold[0], gold[1], gold[2], 1};
        display.material.display = true;
        SurfaceDraw glass = flatSurface(left.get(), 1, test::translation(0, 0, -1.9f));
        glass.material.model = SurfaceMaterial::Model::physicallyBased;
        glass.material.transmission = 1;
        glass.material.blended = true;
        SurfaceDraw plain = flatSurface(right.get(), 1, test::translation(0, 0, -2));
        plain.material.baseColour = display.material.baseColour;
        scene.surfaces = {display, glass, plain};
        const auto image = harness.renderLinear(scene, 64, 32, c.samples);
        const int leftX = 64 / 2 - 10;
        const int rightX = 64 / 2 + 10;
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(image.at(leftX, 16, channel), gold[static_cast<size_t>(channel)], 0.01f)
                << c.name << " channel " << channel;
        }
        EXPECT_GT(std::abs(image.at(rightX, 16, 0) - gold[0]), 0.05f) << c.name;
        EXPECT_GT(image.at(2, 2, 0), 0.03f) << c.name << ": the backdrop is exposed";
    }
}

TEST(RenderPostEffects, ExposureAdaptationApproachesItsTargetAtItsSpeeds) {
    RenderHarness harness;
    FrameScene scene = uniformScene(1);
    CameraEffects& effects = scene.camera.effects;
    effects.wantsHDR = true;
    effects.wantsExposureAdaptation = true;
    effects.averageGray = 0.25f;  // target for luminance 1: -2 stops
    effects.exposureAdaptationBrighteningSpeedFactor = 0.5f;
    effects.exposureAdaptationDarkeningSpeedFactor = 2.0f;
    harness.renderLinear(scene, 16, 16);
    EXPECT_NEAR(harness.pipeline().adaptedExposure(), -2.0f, 0.01f);
    // Darker scene (luminance 1/16): target +2 stops, approached at the brightening speed.
    scene.background.colour = {0.0625f, 0.0625f, 0.0625f, 1};
    float expected = -2;
    for (int frame = 0; frame < 5; ++frame) {
        harness.renderLinear(scene, 16, 16, 1, 0.5f);
        expected += (2 - expected) * (1 - std::exp(-0.5f * 0.5f));
        EXPECT_NEAR(harness.pipeline().adaptedExposure(), expected, 0.01f) << frame;
    }
    // Back to the bright scene: the darkening speed, four times faster here.
    scene.background.colour = {1, 1, 1, 1};
    harness.renderLinear(scene, 16, 16, 1, 0.25f);
    expected += (-2 - expected) * (1 - std::exp(-2.0f * 0.25f));
    EXPECT_NEAR(harness.pipeline().adaptedExposure(), expected, 0.01f);
    // The exposure limits clamp the target.
    effects.maximumExposure = -3;
    harness.renderLinear(scene, 16, 16, 1, -1);
    EXPECT_NEAR(harness.pipeline().adaptedExposure(), -3.0f, 0.01f);
}

TEST(RenderPostEffects, DepthOfFieldBlursAnEdgeOverTheThinLensCircleOfConfusion) {
    RenderHarness harness;
    const test::TestMesh left = test::rectangle(-50, -50, 0, 50);
    const test::TestMesh right = test::rectangle(0, -50, 50, 50);
    const auto dark = left.upload();
    const auto bright = right.upload();
    const int width = 200;
    const int height = 240;
    for (const float distance : {1.5f, 4.0f}) {
        FrameScene scene;
        scene.camera = test::cameraLookingAt({0, 0, 0}, {0, 0, -1}, 40);
        scene.surfaces.push_back(flatSurface(dark.get(), 0, test::translation(0, 0, -distance)));
        scene.surfaces.push_back(flatSurface(bright.get(), 1, test::translation(0, 0, -distance)));
        CameraEffects& effects = scene.camera.effects;
        effects.wantsDepthOfField = true;
        effects.fStop = 1.4f;
        effects.focusDistance = 0.5f;
        effects.focalBlurSampleCount = 49;
        effects.apertureBladeCount = 64;
        const float radius = DepthOfFieldPass::circleOfConfusionRadius(
            effects, scene.camera.verticalFieldOfView, height, distance);
        ASSERT_LT(radius, DepthOfFieldPass::maximumRadius(height));
        ASSERT_GT(radius, 3);
        const auto image = harness.renderLinear(scene, width, height);
        // A disc of radius r blurs a straight edge over 2r; the 5-95% span of its profile
        // (the area of a circular segment) is about 0.86 * 2r.
        const float expected = 2 * radius * 0.86f;
        EXPECT_NEAR(static_cast<float>(rampWidth(image, height / 2, 1)), expected,
                    1.5f + expected * 0.15f)
            << "distance " << distance << " radius " << radius;
    }
}

TEST(RenderPostEffects, PolygonalApertureSamplesStayInsideTheirPolygon) {
    for (const int blades : {3, 5, 6, 9}) {
        const auto samples = DepthOfFieldPass::apertureSamples(25, blades);
        const float apothem = std::cos(3.14159265f / static_cast<float>(blades));
        float outermost = 0;
        for (size_t i = 0; i < samples.size(); i += 3) {
            const float r = std::hypot(samples[i], samples[i + 1]);
            EXPECT_LE(r, 1.0001f);
            outermost = std::max(outermost, r);
            // Nothing nearer the centre than the apothem on the outer ring.
            if (samples[i + 2] == 1.0f) {
                EXPECT_GE(r, apothem - 1e-4f);
            }
        }
        // The outer ring reaches well towards the corners.
        EXPECT_GT(outermost, apothem + 0.5f * (1 - apothem)) << blades;
    }
    // The camera's sample count is the number of taps, within the pass's limits.
    for (const auto& [requested, taps] : {std::pair{1, 8}, std::pair{25, 25}, std::pair{49, 49},
                                          std::pair{100, 100}, std::pair{1000, 232}}) {
        EXPECT_EQ(DepthOfFieldPass::apertureSamples(requested, 6).size(),
                  static_cast<size_t>(taps) * 3)
            << requested;
    }
}

TEST(RenderPostEffects, MotionBlurStreakFollowsSpeedAndIntensity) {
    RenderHarness harness;
    const test::TestMesh square = test::rectangle(-1, -1, 1, 1);
    const auto mesh = square.upload();
    const int size = 128;
    // Camera 5 units away with 60 degrees: one unit spans size / (2 * 5 * tan 30) pixels.
    const float pixelsPerUnit = size / (10 * std::tan(30 * 3.14159265f / 180));
    struct Case {
        float speedPixels;
        float intensity;
    };
    for (const Case c : {Case{20, 1}, Case{20, 0.5f}, Case{10, 1}, Case{30, 0.5f}}) {
        FrameScene scene;
        scene.camera = test::cameraLookingAt({0, 0, 5}, {0, 0, 0});
        scene.background.kind = FrameBackground::Kind::colour;
        scene.background.colour = {0, 0, 0, 1};
        SurfaceDraw s = flatSurface(mesh.get(), 1);
        s.previousWorld = test::translation(-c.speedPixels / pixelsPerUnit, 0, 0);
        scene.surfaces.push_back(s);
        scene.camera.effects.motionBlurIntensity = c.intensity;
        const auto image = harness.renderLinear(scene, size, size);
        // Two edges, each spread over the streak length.
        const float expected = 2 * c.speedPixels * c.intensity;
        EXPECT_NEAR(static_cast<float>(rampWidth(image, size / 2, 1)), expected * 0.9f,
                    2 + expected * 0.12f)
            << c.speedPixels << " " << c.intensity;
    }
}

TEST(RenderPostEffects, ColourFringeSeparatesRedAndBlueTowardsTheEdges) {
    RenderHarness harness;
    const test::TestMesh square = test::rectangle(-1, -1, 1, 1);
    const auto mesh = square.upload();
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
    scene.background.kind = FrameBackground::Kind::colour;
    scene.background.colour = {0, 0, 0, 1};
    scene.surfaces.push_back(flatSurface(mesh.get(), 1));
    const auto plain = harness.renderLinear(scene, 96, 96);
    scene.camera.effects.colorFringeStrength = 1;
    scene.camera.effects.colorFringeIntensity = 1;
    const auto fringed = harness.renderLinear(scene, 96, 96);
    // Red is read further out, so the red image shrinks towards the centre, blue grows; the
    // centre is untouched.
    int redDiffers = 0;
    for (int x = 0; x < 96; ++x) {
        if (std::abs(fringed.at(x, 48, 0) - fringed.at(x, 48, 2)) > 0.5f) {
            ++redDiffers;
        }
    }
    EXPECT_GT(redDiffers, 0);
    EXPECT_FLOAT_EQ(fringed.at(48, 48, 1), plain.at(48, 48, 1));
}

// A multisampled frame without further effects is tone-mapped straight from its samples; it
// must match the frame that goes through the resolve pass (which a colour fringe too small to
// move anything forces), edges and exposure included.
TEST(RenderPostEffects, MultisampledFrameReadFromItsSamplesMatchesTheResolvedOne) {
    RenderHarness harness;
    const test::TestMesh sphereMesh = test::sphere(1);
    const auto mesh = sphereMesh.upload();
    FrameScene scene = sunlitScene({0.5f, 0.3f, 3}, false);
    SurfaceDraw s;
    s.mesh = mesh.get();
    s.material.baseColour = {0.8f, 0.3f, 0.2f, 1};
    s.radius = 1;
    scene.surfaces.push_back(s);
    for (const auto& [hdr, samples] :
         {std::pair{false, 4}, std::pair{true, 4}, std::pair{true, 2}}) {
        scene.camera.effects.wantsHDR = hdr;
        scene.camera.effects.colorFringeStrength = 0;
        const auto direct = harness.renderLinear(scene, 48, 40, samples);
        scene.camera.effects.colorFringeStrength = 1e-7f;
        scene.camera.effects.colorFringeIntensity = 1;
        const auto resolved = harness.renderLinear(scene, 48, 40, samples);
        float largest = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 48; ++x) {
                for (int c = 0; c < 4; ++c) {
                    largest =
                        std::max(largest, std::abs(direct.at(x, y, c) - resolved.at(x, y, c)));
                }
            }
        }
        EXPECT_LT(largest, 2e-3f) << hdr << " " << samples;
    }
}

// A frame whose multisampled scene is over its budget draws it band of rows after band; each
// pixel must come out as in the whole frame: surfaces across band edges and inside one band,
// a blended one, shadows, the tone-mapping stages that read the pixel's place, an overlay. HDR
// exposure measures the whole frame, so such a frame is drawn whole.
TEST(RenderPostEffects, AFrameDrawnInBandsMatchesTheWholeFrame) {
    RenderHarness harness;
    const test::TestMesh sphereMesh = test::sphere(1);
    const auto mesh = sphereMesh.upload();
    FrameScene scene = sunlitScene({0.5f, 0.3f, 4}, true);
    const auto add = [&](Vector3 at, float scale, std::array<float, 4> colour, bool blended) {
        SurfaceDraw s;
        s.mesh = mesh.get();
        s.world = Matrix4::compose(at, Quaternion::identity(), {scale, scale, scale});
        s.previousWorld = s.world;
        s.material.baseColour = colour;
        s.material.blended = blended;
        s.centre = at;
        s.radius = scale;
        return s;
    };
    scene.surfaces = {add({0, 0, 0}, 1, {0.8f, 0.3f, 0.2f, 1}, false),
                      add({-1.4f, 1.2f, -0.5f}, 0.25f, {0.2f, 0.8f, 0.3f, 1}, false),
                      add({0.6f, -0.4f, 1}, 0.6f, {0.3f, 0.4f, 0.9f, 0.5f}, true)};
    scene.overlays = {add({1.2f, 0.9f, 1}, 0.2f, {1, 1, 0, 1}, false)};
    scene.overlays[0].material.model = SurfaceMaterial::Model::constant;
    scene.camera.effects.vignettingPower = 1;
    scene.camera.effects.vignettingIntensity = 0.5f;
    scene.camera.effects.contrast = 0.2f;
    const auto render = [&](std::size_t budget) {
        FrameRequest request;
        request.width = 96;
        request.height = 70;
        request.samples = 4;
        request.format = FrameTargets::OutputFormat::float16;
        request.multisampledSceneBudget = budget;
        harness.pipeline().draw(scene, request);
        return std::pair{test::LinearImage::from(harness.pipeline().readBack(), 96, 70),
                         harness.pipeline().sceneRows()};
    };
    const std::size_t rowBytes = 96 * 4 * (8 + 4);
    for (const bool hdr : {false, true}) {
        scene.camera.effects.wantsHDR = hdr;
        const auto [whole, wholeRows] = render(0);
        EXPECT_EQ(wholeRows, 70);
        const auto [banded, bandRows] = render(16 * rowBytes);
        // Five bands of 14 rows, or the whole frame with HDR.
        EXPECT_EQ(bandRows, hdr ? 70 : 14);
        float largest = 0;
        for (std::size_t i = 0; i < whole.rgba.size(); ++i) {
            largest = std::max(largest, std::abs(whole.rgba[i] - banded.rgba[i]));
        }
        EXPECT_LT(largest, 1e-3f) << hdr;
    }
}

TEST(RenderPostEffects, ContrastAndSaturationGradeTheImage) {
    RenderHarness harness;
    FrameScene scene = uniformScene(0);
    scene.background.colour = {0.6f, 0.2f, 0.1f, 1};
    scene.camera.effects.saturation = 0;
    const auto grey = harness.renderLinear(scene, 8, 8);
    const float luminance = 0.2126f * 0.6f + 0.7152f * 0.2f + 0.0722f * 0.1f;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(grey.at(4, 4, c), luminance, 0.003f);
    }
    scene.camera.effects.saturation = 1;
    scene.camera.effects.contrast = 0.5f;
    const auto contrasted = harness.renderLinear(scene, 8, 8);
    EXPECT_GT(contrasted.at(4, 4, 0), 0.6f);  // above mid grey moves up
    EXPECT_LT(contrasted.at(4, 4, 2), 0.1f);  // below moves down
}

// Frames without the effects hold none of the images the effects read; a pipeline that first
// drew plain frames must draw an effects frame exactly as a fresh one does.
TEST(RenderPostEffects, EffectsTurnedOnLaterRenderAsInAFreshPipeline) {
    struct Case {
        int samples;
        bool depthOfField;
        bool motionBlur;
        bool colourFringe = false;  // read from a resolved colour, with neither image above
    };
    const auto render = [](const Case& c, bool plainFirst) {
        RenderHarness harness;
        const test::TestMesh sphereMesh = test::sphere(1);
        const auto mesh = sphereMesh.upload();
        FrameScene scene;
        scene.camera = test::cameraLookingAt({0.5f, 0.3f, 3}, {0, 0, 0});
        scene.camera.previousView = frame_math::lookAt({0.3f, 0.3f, 3}, {0, 0, 0}, {0, 1, 0});
        SurfaceDraw s = flatSurface(mesh.get(), 0.7f, test::translation(0.2f, 0, 0));
        s.previousWorld = Matrix4::identity();
        scene.surfaces.push_back(s);
        FrameRequest request;
        request.width = 64;
        request.height = 48;
        request.samples = c.samples;
        request.format = FrameTargets::OutputFormat::float16;
        if (plainFirst) {
            harness.pipeline().draw(scene, request);
        }
        scene.camera.effects.wantsDepthOfField = c.depthOfField;
        scene.camera.effects.focusDistance = 1;
        scene.camera.effects.motionBlurIntensity = c.motionBlur ? 1.0f : 0.0f;
        scene.camera.effects.colorFringeStrength = c.colourFringe ? 1.0f : 0.0f;
        scene.camera.effects.colorFringeIntensity = c.colourFringe ? 1.0f : 0.0f;
        harness.pipeline().draw(scene, request);
        return harness.pipeline().readBack();
    };
    for (const Case& c : {Case{1, true, true}, Case{4, true, true}, Case{4, false, true},
                          Case{4, true, false}, Case{4, false, false, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "samples " << c.samples << " depth of field " << c.depthOfField
                     << " motion blur " << c.motionBlur << " colour fringe " << c.colourFringe);
        const auto fresh = render(c, false);
        EXPECT_EQ(render(c, true), fresh);
        // The effects change the picture, so the comparison above sees them.
        EXPECT_NE(render({c.samples, false, false}, false), fresh);
    }
}

TEST(RenderPostEffects, TheSameFrameRendersToTheSameBytes) {
    RenderHarness harness;
    const test::TestMesh sphereMesh = test::sphere(1);
    const auto mesh = sphereMesh.upload();
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0.5f, 0.3f, 3}, {0, 0, 0});
    scene.camera.previousView = frame_math::lookAt({0.4f, 0.3f, 3}, {0, 0, 0}, {0, 1, 0});
    FrameLight sun;
    sun.direction = {-0.3f, -1, -0.5f};
    sun.castsShadow = true;
    scene.lights.push_back(sun);
    SurfaceDraw s;
    s.mesh = mesh.get();
    s.material.baseColour = {0.8f, 0.3f, 0.2f, 1};
    s.radius = 1;
    scene.surfaces.push_back(s);
    CameraEffects& effects = scene.camera.effects;
    effects.wantsHDR = true;
    effects.wantsExposureAdaptation = true;
    effects.wantsDepthOfField = true;
    effects.focusDistance = 3;
    effects.motionBlurIntensity = 1;
    effects.colorFringeStrength = 0.5f;
    effects.vignettingPower = 1;
    effects.vignettingIntensity = 0.5f;
    FrameRequest request;
    request.width = 80;
    request.height = 60;
    harness.pipeline().draw(scene, request);
    const auto first = harness.pipeline().readBack();
    harness.pipeline().draw(scene, request);
    EXPECT_EQ(first, harness.pipeline().readBack());
    EXPECT_EQ(first.size(), 80u * 60u * 4u);
}

}  // namespace
}  // namespace mirel::engine
