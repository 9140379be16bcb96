#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

#include "Engine/RenderReferenceScene.h"
#include "Engine/RenderTestSupport.h"
#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/Renderer.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live allocated bytes (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace mirel::engine {
namespace {

using test::RenderHarness;

// An equirectangular image with the given colour for the upper and lower halves.
GLTexture twoToneEquirectangular(std::array<float, 3> upper, std::array<float, 3> lower) {
    const int width = 64;
    const int height = 32;
    std::vector<float> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto& c = y < height / 2 ? upper : lower;
            pixels.insert(pixels.end(), {c[0], c[1], c[2], 1});
        }
    }
    GLTexture texture = GLTexture::make2D(width, height, GL_RGBA32F);
    texture.upload(GL_RGBA, GL_FLOAT, pixels.data());
    return texture;
}

// The irradiance / pi the shader computes from nine coefficients, for one channel.
float shIrradiance(const std::array<float, 27>& sh, std::array<float, 3> n) {
    const float basis[9] = {0.282095f,
                            0.488603f * n[1],
                            0.488603f * n[2],
                            0.488603f * n[0],
                            1.092548f * n[0] * n[1],
                            1.092548f * n[1] * n[2],
                            0.315392f * (3 * n[2] * n[2] - 1),
                            1.092548f * n[0] * n[2],
                            0.546274f * (n[0] * n[0] - n[1] * n[1])};
    float sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += sh[static_cast<size_t>(i * 3)] * basis[i];
    }
    return sum;
}

// Bytes the process holds allocated, the driver's textures included.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Bytes of a cube map with `levels` mip levels of `texelBytes` each.
std::size_t cubeBytes(int size, int levels, std::size_t texelBytes) {
    std::size_t bytes = 0;
    for (int level = 0; level < levels; ++level) {
        const auto side = static_cast<std::size_t>(std::max(1, size >> level));
        bytes += 6 * side * side * texelBytes;
    }
    return bytes;
}

TEST(RenderLighting, IrradianceOfUniformAndHalfSkyEnvironmentsMatchesTheCosineIntegral) {
    RenderHarness harness;
    EnvironmentPrefilterSource uniform;
    uniform.colour = {2, 2, 2};
    const auto flat = harness.pipeline().environmentPrefilter().prefilter(uniform);
    // A uniform radiance L gives irradiance pi L from every direction.
    for (auto n : {std::array<float, 3>{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}) {
        EXPECT_NEAR(shIrradiance(flat.irradianceSH, n), 2.0f, 0.01f);
    }
    // Upper hemisphere 1, lower 0: E / pi is 1 facing up, 0 facing down and 1/2 sideways; the
    // nine-term approximation rings by a few per cent.
    const GLTexture sky = twoToneEquirectangular({1, 1, 1}, {0, 0, 0});
    EnvironmentPrefilterSource halfSky;
    halfSky.kind = EnvironmentPrefilterSource::Kind::equirectangular;
    halfSky.texture = &sky;
    const auto lit = harness.pipeline().environmentPrefilter().prefilter(halfSky);
    EXPECT_NEAR(shIrradiance(lit.irradianceSH, {0, 1, 0}), 1.0f, 0.08f);
    EXPECT_NEAR(shIrradiance(lit.irradianceSH, {0, -1, 0}), 0.0f, 0.08f);
    EXPECT_NEAR(shIrradiance(lit.irradianceSH, {1, 0, 0}), 0.5f, 0.03f);
}

// The prefilter draws a scratch cube as large as the specular cube it keeps. After the next frame
// only the kept cube remains allocated: the software driver, which holds on to the textures of
// each batch of drawing until that batch is reused, keeps no batch with the scratch cube in it.
TEST(RenderLighting, PrefilteringKeepsOnlyItsResultAllocated) {
    RenderHarness harness;
    EnvironmentPrefilter& prefilter = harness.pipeline().environmentPrefilter();
    const GLTexture picture = GLTexture::make2D(2048, 1024, GL_RGBA16F);
    // A first, flat environment compiles the prefilter's and the frame's shaders.
    {
        EnvironmentPrefilterSource flat;
        flat.colour = {1, 1, 1};
        const auto warm = prefilter.prefilter(flat);
        harness.renderLinear(FrameScene{}, 8, 8);
    }
    const std::size_t before = heapInUse();
    EnvironmentPrefilterSource panorama;
    panorama.kind = EnvironmentPrefilterSource::Kind::equirectangular;
    panorama.texture = &picture;
    const auto kept = prefilter.prefilter(panorama);
    harness.renderLinear(FrameScene{}, 8, 8);
    const std::size_t after = heapInUse();
    const std::size_t keptBytes =
        cubeBytes(kept.specular.width(), kept.specular.levels(),
                  kept.specular.internalFormat() == GL_R11F_G11F_B10F ? 4 : 8);
    // The scratch cube, half floats 512 texels a side with every level, would add 16.8 MB more.
    const std::size_t scratchBytes = cubeBytes(512, GLTexture::fullMipCount(512, 512), 8);
    ASSERT_GE(after, before + keptBytes);
    EXPECT_LT(after - before, keptBytes + scratchBytes / 2);
}

// The prefilter tells once when it has read its source: a source deleted then lights exactly
// as one kept to the end.
TEST(RenderLighting, APrefilterSourceLetGoOnceReadLightsAlike) {
    RenderHarness harness;
    EnvironmentPrefilter& prefilter = harness.pipeline().environmentPrefilter();
    const GLTexture kept = twoToneEquirectangular({2, 0.5f, 0.1f}, {0.1f, 0.2f, 1});
    EnvironmentPrefilterSource source;
    source.kind = EnvironmentPrefilterSource::Kind::equirectangular;
    source.texture = &kept;
    const auto expected = prefilter.prefilter(source);

    std::optional<GLTexture> letGo = twoToneEquirectangular({2, 0.5f, 0.1f}, {0.1f, 0.2f, 1});
    source.texture = &*letGo;
    int told = 0;
    const auto lit = prefilter.prefilter(source, [&] {
        ++told;
        letGo.reset();
    });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(lit.irradianceSH, expected.irradianceSH);
    EXPECT_GT(lit.irradianceSH[0], 0.1f);
}

// A white sphere, dielectric or metal, reflects all the light a uniform white environment sends
// it: rough metals need the multiple-scattering energy the single-scattering lobe loses.
TEST(RenderLighting, WhiteFurnaceSpheresDisappearIntoAUniformWhiteEnvironment) {
    RenderHarness harness;
    EnvironmentPrefilterSource white;
    white.colour = {1, 1, 1};
    const auto environment = harness.pipeline().environmentPrefilter().prefilter(white);
    const test::TestMesh sphereMesh = test::sphere(1);
    const auto mesh = sphereMesh.upload();
    for (const float metalness : {0.0f, 1.0f}) {
        for (const float roughness : {0.1f, 0.5f, 1.0f}) {
            FrameScene scene;
            scene.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
            scene.environment = &environment;
            scene.background.kind = FrameBackground::Kind::colour;
            scene.background.colour = {1, 1, 1, 1};
            SurfaceDraw surface;
            surface.mesh = mesh.get();
            surface.material.baseColour = {1, 1, 1, 1};
            surface.material.roughness = roughness;
            surface.material.metalness = metalness;
            surface.radius = 1;
            scene.surfaces.push_back(surface);
            const auto image = harness.renderLinear(scene, 64, 64);
            float lowest = 10;
            float highest = 0;
            for (int y = 16; y < 48; ++y) {
                for (int x = 16; x < 48; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        lowest = std::min(lowest, image.at(x, y, c));
                        highest = std::max(highest, image.at(x, y, c));
                    }
                }
            }
            EXPECT_GT(lowest, 0.97f) << "metalness " << metalness << " roughness " << roughness;
            EXPECT_LT(highest, 1.03f) << "metalness " << metalness << " roughness " << roughness;
        }
    }
}

// Thin clear glass (transmission) keeps its whole Fresnel reflection over what lies behind it,
// while a faint plainly blended glass scales its reflection down with its alpha.
TEST(RenderLighting, TransmissiveGlassReflectsAtFullStrengthOverTheBackground) {
    RenderHarness harness;
    EnvironmentPrefilterSource white;
    white.colour = {1, 1, 1};
    const auto environment = harness.pipeline().environmentPrefilter().prefilter(white);
    const test::TestMesh quadMesh = test::rectangle(-1, -1, 1, 1);
    const auto mesh = quadMesh.upload();
    const auto render = [&](float transmission, float alpha) {
        FrameScene scene;
        scene.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
        scene.environment = &environment;
        scene.background.kind = FrameBackground::Kind::colour;
        scene.background.colour = {1, 0, 0, 1};
        SurfaceDraw glass;
        glass.mesh = mesh.get();
        glass.material.baseColour = {0, 0, 0, alpha};
        glass.material.roughness = 0.05f;
        glass.material.transmission = transmission;
        glass.material.blended = true;
        glass.radius = 1.5f;
        scene.surfaces.push_back(glass);
        return harness.renderLinear(scene, 32, 32);
    };
    const auto clear = render(1, 1);
    const auto faint = render(0, 0.08f);
    // The background shows through whole; the reflection (F0 0.04 of a white room) adds to it.
    EXPECT_GT(clear.at(16, 16, 0), 0.99f);
    EXPECT_NEAR(clear.at(16, 16, 1), 0.04f, 0.015f);
    EXPECT_LT(faint.at(16, 16, 1), 0.01f);
    EXPECT_NEAR(faint.at(16, 16, 0), 0.92f, 0.02f);
}

TEST(RenderLighting, DirectionalLightFollowsLambertAndItsShadowDarkensTheFloor) {
    RenderHarness harness;
    const test::TestMesh floorMesh = test::rectangle(-5, -5, 5, 5);
    const test::TestMesh blockerMesh = test::rectangle(-1, -1, 1, 1);
    const auto floor = floorMesh.upload();
    const auto blocker = blockerMesh.upload();
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0, 0, 8}, {0, 0, 0});
    FrameLight sun;
    sun.direction = {1, 0, -1};  // 45 degrees: the shadow falls one unit to +X per unit of height
    // E = pi cos 45: a white Lambert surface would show cos 45.
    sun.colour = {3.14159265f, 3.14159265f, 3.14159265f};
    sun.castsShadow = true;
    scene.lights.push_back(sun);
    SurfaceDraw ground;
    ground.mesh = floor.get();
    ground.material.roughness = 1;
    ground.material.baseColour = {0.5f, 0.5f, 0.5f, 1};
    ground.radius = 7.1f;
    scene.surfaces.push_back(ground);
    SurfaceDraw shade = ground;
    shade.mesh = blocker.get();
    shade.world = test::translation(2, 2, 1);
    shade.centre = {2, 2, 1};
    shade.radius = 1.5f;
    shade.material.doubleSided = true;
    scene.surfaces.push_back(shade);
    const auto image = harness.renderLinear(scene, 96, 96);
    const float pixelsPerUnit = 48.0f / (8 * std::tan(30 * 3.14159265f / 180));
    const auto pixel = [&](float x, float y) {
        return image.at(static_cast<int>(48 + x * pixelsPerUnit),
                        static_cast<int>(48 - y * pixelsPerUnit), 0);
    };
    // Open floor: 0.5 * cos 45 of diffuse (less its Fresnel share) plus a little specular.
    EXPECT_NEAR(pixel(-3, -3), 0.5f * std::sqrt(0.5f), 0.04f);
    // The blocker's shadow spans x 2..4, y 1..3 on the floor; from the camera, x beyond 3.43 is
    // not hidden by the blocker itself.
    EXPECT_LT(pixel(3.75f, 2), 0.03f);
    EXPECT_NEAR(pixel(4.5f, 2), 0.5f * std::sqrt(0.5f), 0.04f);
}

// Surfaces of different materials (maps, constant or lit) in one frame each get the frame's
// lights, shadow and environment: every one shades as it does alone in the frame.
TEST(RenderLighting, SurfacesOfDifferentMaterialsShadeAsTheyDoAlone) {
    RenderHarness harness;
    EnvironmentPrefilterSource sky;
    sky.colour = {0.2f, 0.3f, 0.4f};
    const auto environment = harness.pipeline().environmentPrefilter().prefilter(sky);
    const test::TestMesh tileMesh = test::rectangle(-0.9f, -0.9f, 0.9f, 0.9f);
    const auto tile = tileMesh.upload();
    GLTexture tint = GLTexture::make2D(1, 1, GL_RGBA32F);
    const float orange[4] = {1, 0.5f, 0.25f, 1};
    tint.upload(GL_RGBA, GL_FLOAT, orange);

    FrameScene lit;
    lit.camera = test::cameraLookingAt({0, 0, 8}, {0, 0, 0});
    lit.environment = &environment;
    FrameLight sun;
    sun.direction = {0.3f, -0.2f, -1};
    sun.colour = {2, 2, 2};
    sun.castsShadow = true;
    FrameLight lamp;
    lamp.kind = FrameLight::Kind::point;
    lamp.position = {0, 2, 3};
    lamp.colour = {4, 1, 1};
    FrameLight fill;
    fill.kind = FrameLight::Kind::ambient;
    fill.colour = {0.1f, 0.1f, 0.1f};
    lit.lights = {sun, lamp, fill};
    SurfaceDraw plain;
    plain.mesh = tile.get();
    plain.material.roughness = 0.4f;
    plain.material.baseColour = {0.6f, 0.6f, 0.6f, 1};
    plain.radius = 1.3f;
    SurfaceDraw constant = plain;
    constant.material.model = SurfaceMaterial::Model::constant;
    SurfaceDraw mapped = plain;
    mapped.material.baseColourMap.texture = &tint;
    mapped.material.metalness = 0.5f;
    const std::array<float, 3> places[] = {{-2, 0, 0}, {0, 0, 0}, {2, 0, 0}};
    std::array<SurfaceDraw, 3> draws = {plain, constant, mapped};
    for (size_t i = 0; i < draws.size(); ++i) {
        draws[i].world = test::translation(places[i][0], places[i][1], places[i][2]);
        draws[i].centre = {places[i][0], places[i][1], places[i][2]};
        lit.surfaces.push_back(draws[i]);
    }
    const auto together = harness.renderLinear(lit, 96, 32);
    const float pixelsPerUnit = 16.0f / (8 * std::tan(30 * 3.14159265f / 180)) * 1;
    for (size_t i = 0; i < draws.size(); ++i) {
        FrameScene alone = lit;
        alone.surfaces = {draws[i]};
        const auto image = harness.renderLinear(alone, 96, 32);
        const int x = static_cast<int>(48 + places[i][0] * pixelsPerUnit);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_GT(image.at(x, 16, channel), 0.01f) << "surface " << i;
            EXPECT_NEAR(together.at(x, 16, channel), image.at(x, 16, channel), 1e-3f)
                << "surface " << i << " channel " << channel;
        }
    }
}

TEST(RenderLighting, BackgroundsKeepAlphaOrLookUpTheirPanoramaAlongTheView) {
    RenderHarness harness;
    FrameScene scene;
    scene.camera = test::cameraLookingAt({0, 0, 0}, {0, 0, -1});
    const auto transparent = harness.renderLinear(scene, 16, 16);
    EXPECT_EQ(transparent.at(8, 8, 3), 0.0f);

    // Three columns: red, green, blue; -Z sees the middle, +X the right, -X the left.
    std::vector<float> pixels;
    for (int y = 0; y < 2; ++y) {
        pixels.insert(pixels.end(), {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    }
    GLTexture panorama = GLTexture::make2D(3, 2, GL_RGBA32F);
    panorama.upload(GL_RGBA, GL_FLOAT, pixels.data());
    panorama.setFilter(GL_NEAREST, GL_NEAREST);
    panorama.setWrap(GL_REPEAT, GL_CLAMP_TO_EDGE);
    scene.background.kind = FrameBackground::Kind::equirectangular;
    scene.background.texture = &panorama;
    scene.background.intensity = 0.5f;
    struct Case {
        Vector3 target;
        int channel;
    };
    for (const Case& c : {Case{{0, 0, -1}, 1}, Case{{1, 0, 0}, 2}, Case{{-1, 0, 0}, 0}}) {
        scene.camera = test::cameraLookingAt({0, 0, 0}, c.target);
        const auto image = harness.renderLinear(scene, 16, 16);
        EXPECT_NEAR(image.at(8, 8, c.channel), 0.5f, 0.01f);
        EXPECT_EQ(image.at(8, 8, 3), 1.0f);
    }
}

// A device seen face-on under the default light rig: the key light runs along the camera axis
// and meets the near-mirror screen's specular peak at the frame's centre. No pixel may overflow
// into a non-finite value (drawn black), in odd and even frame sizes.
TEST(RenderLighting, MirrorHighlightOfTheDefaultKeyLightStaysFinite) {
    Scene scene;
    scene.defaultLightingEnabled = true;
    auto camera = Node::make("camera");
    camera->camera.emplace();
    camera->camera->effects.wantsHDR = true;
    camera->position = {0, 0, 2.2f};
    Node* cameraNode = &scene.root().addChild(std::move(camera));
    scene.setPointOfView(cameraNode);
    auto device = test::deviceModel(test::referenceScreenImage());
    for (const auto& child : device->children()) {
        for (const auto& material : child->geometry->materials) {
            material->roughness = MaterialProperty::ofNumber(0);  // floored by the shader
            material->metalness = MaterialProperty::ofNumber(1);
            material->baseColor = MaterialProperty::ofColor({0.95f, 0.95f, 0.95f, 1});
        }
    }
    scene.root().addChild(std::move(device));
    Renderer renderer;
    for (const auto& [width, height] : {std::pair{129, 129}, std::pair{256, 144}}) {
        RenderRequest request;
        request.width = width;
        request.height = height;
        request.format = PixelFormat::rgba16Float;
        const ImageData image = renderer.renderImage(scene, request);
        const auto channel = [&](int x, int y, int c) {
            std::uint16_t bits = 0;
            std::memcpy(&bits,
                        image.bytes.data() + (static_cast<size_t>(y * width + x) * 4 + c) * 2, 2);
            return test::halfToFloat(bits);
        };
        int nonFinite = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    nonFinite += std::isfinite(channel(x, y, c)) ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(nonFinite, 0) << width << "x" << height;
        // The centre shows the highlight, not a hole.
        for (int y = (height - 1) / 2; y <= height / 2; ++y) {
            for (int x = (width - 1) / 2; x <= width / 2; ++x) {
                EXPECT_GT(channel(x, y, 0) + channel(x, y, 1) + channel(x, y, 2), 0.3f)
                    << width << "x" << height << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace mirel::engine
