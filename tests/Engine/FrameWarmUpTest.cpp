#include "Mirel/Engine/Passes/FrameWarmUp.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Engine/GL/DriverShaderCacheMarker.h"
#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Engine/Passes/SceneFrameBuilder.h"
#include "Mirel/Engine/Passes/ShadowPass.h"
#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "RenderReferenceScene.h"
#include "RenderTestSupport.h"

namespace mirel::engine {
namespace {

using namespace std::chrono_literals;

// A folder of its own for one test, removed afterwards.
class WarmUpTestFolder {
public:
    WarmUpTestFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("mirel-warm-up-" + std::to_string(::getpid()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(path_);
    }
    ~WarmUpTestFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct WarmUpTextures {
    GLTexture squareMipmapped = GLTexture::make2D(64, 64, GL_SRGB8_ALPHA8, 7);
    GLTexture otherSquareMipmapped = GLTexture::make2D(128, 32, GL_SRGB8_ALPHA8, 8);
    GLTexture wideMipmapped = GLTexture::make2D(96, 64, GL_SRGB8_ALPHA8, 7);
    GLTexture squareSingleLevel = GLTexture::make2D(64, 64, GL_SRGB8_ALPHA8, 1);
    GLTexture squareLinear = GLTexture::make2D(64, 64, GL_RGBA8, 7);
};

SurfaceDraw texturedSurface(const GPUMesh& mesh, const GLTexture* base) {
    SurfaceDraw s;
    s.mesh = &mesh;
    s.material.baseColourMap.texture = base;
    return s;
}

TEST(FrameWarmUp, DescribesATextureAsTheDriverBuildsCodeForIt) {
    test::RenderHarness harness;
    struct Case {
        GLTexture texture;
        StandInTexture expected;
    };
    Case cases[] = {
        {GLTexture::make2D(64, 32, GL_RGBA16F, 7),
         {GL_RGBA16F, GLTexture::Kind::texture2D, true, true, true}},
        {GLTexture::make2D(900, 506, GL_SRGB8_ALPHA8, 1),
         {GL_SRGB8_ALPHA8, GLTexture::Kind::texture2D, false, false, false}},
        {GLTexture::make2D(1024, 600, GL_RGBA8, 11),
         {GL_RGBA8, GLTexture::Kind::texture2D, true, false, true}},
        {GLTexture::makeCube(48, GL_R11F_G11F_B10F, 6),
         {GL_R11F_G11F_B10F, GLTexture::Kind::cube, false, false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StandInTexture::of(c.texture), c.expected) << c.texture.width();
    }
}

// The description of a picture before it is uploaded is that of the texture the resource cache
// then makes for it.
TEST(FrameWarmUp, DescribesAPictureAsTheTextureTheCacheMakesForIt) {
    test::RenderHarness harness;
    ResourceCache resources(harness.pipeline().environmentPrefilter());
    struct Case {
        int width;
        int height;
        PixelFormat format;
    };
    for (const Case& c :
         {Case{64, 32, PixelFormat::rgba16Float}, Case{90, 50, PixelFormat::rgba8SRGB},
          Case{128, 6, PixelFormat::rgba8Linear}, Case{256, 128, PixelFormat::rgba32Float},
          Case{1, 1, PixelFormat::rgba8SRGB}}) {
        ImageData data;
        data.width = c.width;
        data.height = c.height;
        data.format = c.format;
        data.bytes.assign(bytesPerPixel(c.format) * c.width * c.height, 0);
        const StandInTexture described = StandInTexture::of(data);
        const auto image = Image::make(std::move(data));
        const GLTexture* texture = resources.texture(*image);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(described, StandInTexture::of(*texture)) << c.width << "x" << c.height;
    }
}

// A picture that only lights is uploaded for the prefilter as its base level alone; the warm-up
// describes it so, and its texture is sampled in the state of the stand-in made for that
// description: both the levels and the filter choose the driver's code.
TEST(FrameWarmUp, DescribesAPictureThatOnlyLightsAsTheTextureThePrefilterReads) {
    test::RenderHarness harness;
    ResourceCache resources(harness.pipeline().environmentPrefilter());
    for (const PixelFormat format : {PixelFormat::rgba16Float, PixelFormat::rgba8SRGB}) {
        ImageData data{64, 32, format, 1, {}};
        data.bytes.assign(bytesPerPixel(format) * 64 * 32, 0);
        const StandInTexture described = StandInTexture::ofLightingOnly(data);
        EXPECT_FALSE(described.mipmapped);
        const auto image = Image::make(std::move(data));
        image->setReleasesPixelsOncePrefiltered(true);
        // Its texture, being the image's only copy, stays to be looked at after the prefilter.
        image->setReleasesPixelsOnceUploaded(true);
        ASSERT_NE(resources.environment(LightingEnvironment::ofEquirectangular(image)), nullptr);
        const GLTexture* texture = resources.texture(*image);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(described, StandInTexture::of(*texture));
        const GLTexture standIn = GLTexture::make2D(16, 16, texture->internalFormat(), 1);
        GLint filter = 0;
        GLint standInFilter = 0;
        glBindTexture(GL_TEXTURE_2D, texture->name());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glBindTexture(GL_TEXTURE_2D, standIn.name());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &standInFilter);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(filter, standInFilter);
    }
}

// Surfaces that differ only in what the driver's code does not depend on (position, colour,
// texture size beyond power-of-two-ness) share one rehearsal per sample count; any difference in
// blend, texture kind or sampler state gets one of its own.
TEST(FrameWarmUp, PlansOneRehearsalPerDistinctVariantAndSampleCount) {
    test::RenderHarness harness;
    const auto mesh = test::rectangle(-1, -1, 1, 1).upload();
    WarmUpTextures textures;
    FrameWarmUp warmUp(1);
    FrameRequest request;
    request.width = 64;
    request.height = 48;
    const int counts[] = {1, 4};

    FrameScene frame;
    frame.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
    SurfaceDraw first = texturedSurface(*mesh, &textures.squareMipmapped);
    SurfaceDraw sameVariant = texturedSurface(*mesh, &textures.otherSquareMipmapped);
    sameVariant.world = test::translation(1, 0, 0);
    sameVariant.material.baseColour = {0.2f, 0.4f, 0.6f, 1};
    frame.surfaces = {first, sameVariant};
    const auto plan = warmUp.planSurfaces(frame, false, false, request, counts);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].request.samples, 1);
    EXPECT_EQ(plan[1].request.samples, 4);
    ASSERT_EQ(plan[0].scene.surfaces.size(), 1u);
    EXPECT_EQ(plan[0].scene.surfaces[0].mesh, nullptr);
    EXPECT_EQ(plan[0].scene.surfaces[0].material.baseColourMap.texture, nullptr);
    ASSERT_EQ(plan[0].surfaceMaps.size(), 1u);
    EXPECT_EQ(plan[0].surfaceMaps[0][0], StandInTexture::of(textures.squareMipmapped));
    EXPECT_FALSE(plan[0].surfaceMaps[0][1].has_value());
    EXPECT_EQ(plan[0].passes, FramePipeline::RehearsedPasses::surfaces);
    EXPECT_TRUE(warmUp.planSurfaces(frame, false, false, request, counts).empty())
        << "planned before";

    SurfaceDraw blended = first;
    blended.opacity = 0.5f;
    SurfaceDraw added = blended;
    added.material.blend = SurfaceMaterial::Blend::add;
    SurfaceDraw nonPowerOfTwo = texturedSurface(*mesh, &textures.wideMipmapped);
    SurfaceDraw singleLevel = texturedSurface(*mesh, &textures.squareSingleLevel);
    SurfaceDraw linear = texturedSurface(*mesh, &textures.squareLinear);
    SurfaceDraw clamped = first;
    clamped.material.baseColourMap.wrapS = GL_CLAMP_TO_EDGE;
    SurfaceDraw noColour = first;
    noColour.material.colourWrite = {false, false, false, false};
    SurfaceDraw constant = first;
    constant.material.model = SurfaceMaterial::Model::constant;
    for (const SurfaceDraw& s :
         {blended, added, nonPowerOfTwo, singleLevel, linear, clamped, noColour, constant}) {
        frame.surfaces = {s, first};
        EXPECT_EQ(warmUp.planSurfaces(frame, false, false, request, counts).size(), 2u);
    }
    // The same surfaces lit by an environment are other variants.
    const auto lit = warmUp.planSurfaces(frame, true, true, request, counts);
    ASSERT_EQ(lit.size(), 4u);
    EXPECT_TRUE(lit[0].environment.has_value());
    EXPECT_TRUE(lit[0].probe.has_value());
    EXPECT_TRUE(lit[0].scene.probe.has_value());
}

// A surface's programs read the shadow whenever its frame draws one, whether or not the surface
// itself casts: its rehearsal, the surface alone, must be drawn with a shadow too.
TEST(FrameWarmUp, RehearsesEachSurfaceWithTheShadowItsFrameIsDrawnWith) {
    test::RenderHarness harness;
    const auto mesh = test::rectangle(-1, -1, 1, 1).upload();
    FrameWarmUp warmUp(1);
    FrameRequest request;
    const int counts[] = {1};
    FrameScene frame;
    frame.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
    FrameLight sun;
    sun.castsShadow = true;
    sun.categoryMask = 0b01;
    frame.lights = {sun};
    SurfaceDraw screen;
    screen.mesh = mesh.get();
    screen.castsShadow = false;
    screen.material.model = SurfaceMaterial::Model::constant;
    SurfaceDraw outsideTheLight;
    outsideTheLight.mesh = mesh.get();
    outsideTheLight.categoryMask = 0b10;
    outsideTheLight.opacity = 0.5f;
    SurfaceDraw caster;
    caster.mesh = mesh.get();

    // Without a caster for the light the frame draws no shadow, nor do its rehearsals.
    frame.surfaces = {screen, outsideTheLight};
    ASSERT_EQ(ShadowPass::shadowingLight(frame), -1);
    const auto unshadowed = warmUp.planSurfaces(frame, false, false, request, counts);
    ASSERT_EQ(unshadowed.size(), 2u);
    for (const WarmUpFrame& rehearsal : unshadowed) {
        EXPECT_EQ(ShadowPass::shadowingLight(rehearsal.scene), -1);
    }

    // Once a surface casts, every surface is drawn shadowed: other variants, each rehearsed so.
    frame.surfaces = {screen, outsideTheLight, caster};
    ASSERT_EQ(ShadowPass::shadowingLight(frame), 0);
    const auto shadowed = warmUp.planSurfaces(frame, false, false, request, counts);
    ASSERT_EQ(shadowed.size(), 3u);
    for (const WarmUpFrame& rehearsal : shadowed) {
        ASSERT_EQ(rehearsal.scene.surfaces.size(), 1u);
        EXPECT_EQ(ShadowPass::shadowingLight(rehearsal.scene), 0)
            << "a rehearsal of a surface that casts: " << rehearsal.scene.surfaces[0].castsShadow;
    }
}

TEST(FrameWarmUp, PlansOverlaysOnceAndFullFramesPerSampleCountAndEffects) {
    test::RenderHarness harness;
    const auto mesh = test::rectangle(-1, -1, 1, 1).upload();
    FrameWarmUp warmUp(1);
    FrameRequest request;
    const int counts[] = {1, 4};
    FrameScene frame;
    frame.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
    SurfaceDraw overlay;
    overlay.mesh = mesh.get();
    frame.overlays = {overlay};
    const auto overlays = warmUp.planSurfaces(frame, false, false, request, counts);
    ASSERT_EQ(overlays.size(), 1u) << "drawn over the single-sampled image";
    EXPECT_EQ(overlays[0].scene.overlays.size(), 1u);

    const auto full = warmUp.planFullFrame(frame, request, counts);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].passes, FramePipeline::RehearsedPasses::all);
    EXPECT_TRUE(full[0].scene.surfaces.empty());
    EXPECT_TRUE(warmUp.planFullFrame(frame, request, counts).empty());
    frame.camera.effects.wantsDepthOfField = true;
    EXPECT_EQ(warmUp.planFullFrame(frame, request, counts).size(), 2u);
    GLTexture picture = GLTexture::make2D(300, 200, GL_SRGB8_ALPHA8, 9);
    frame.background.kind = FrameBackground::Kind::image;
    frame.background.texture = &picture;
    const auto withPicture = warmUp.planFullFrame(frame, request, counts);
    ASSERT_EQ(withPicture.size(), 2u);
    EXPECT_EQ(withPicture[0].background, StandInTexture::of(picture));
    EXPECT_EQ(withPicture[0].scene.background.texture, nullptr);
}

TEST(FrameWarmUp, PlansEachPrefilterStepOnceSharingTheSpecularStep) {
    FrameWarmUp warmUp(1);
    const WarmUpEnvironment hdr{
        EnvironmentPrefilterSource::Kind::equirectangular,
        StandInTexture{GL_RGBA16F, GLTexture::Kind::texture2D, true, true, true}, true};
    WarmUpEnvironment picture = hdr;
    picture.source->internalFormat = GL_SRGB8_ALPHA8;
    const WarmUpEnvironment colour{};
    EXPECT_EQ(warmUp.planEnvironments(std::vector{hdr}).size(), 2u);
    EXPECT_TRUE(warmUp.planEnvironments(std::vector{hdr}).empty());
    const auto others = warmUp.planEnvironments(std::vector{picture, colour});
    ASSERT_EQ(others.size(), 2u) << "their radiance steps; the specular step is planned";
    for (const WarmUpFrame& rehearsal : others) {
        ASSERT_TRUE(rehearsal.prefilter.has_value());
        EXPECT_EQ(rehearsal.prefilter->second, EnvironmentPrefilter::Step::radiance);
    }
    WarmUpEnvironment oddRadiance = hdr;
    oddRadiance.radiancePowerOfTwo = false;
    EXPECT_EQ(warmUp.planEnvironments(std::vector{oddRadiance}).size(), 2u);
}

// What a real frame asks for, drawn on the warm-up's own threads with stand-ins: every
// rehearsal is drawn and the frame's own pipeline is left as it was.
TEST(FrameWarmUp, DrawsEveryRehearsalOfAFrameOnItsThreads) {
    auto reference = test::makeReferenceScene(2);
    GLContext context;
    GLContext::MakeCurrent current(context);
    FramePipeline pipeline;
    ResourceCache resources(pipeline.environmentPrefilter());
    SceneFrameBuilder builder(resources);
    const FrameScene frame = builder.build(reference->scene, *reference->camera);
    ASSERT_FALSE(frame.surfaces.empty());
    ASSERT_NE(frame.environment, nullptr);

    FrameWarmUp warmUp(3);
    FrameRequest request;
    request.width = 320;
    request.height = 180;
    const int counts[] = {1, 4};
    std::vector<WarmUpFrame> plan = warmUp.planSurfaces(frame, true, false, request, counts);
    const auto full = warmUp.planFullFrame(frame, request, counts);
    plan.insert(plan.end(), full.begin(), full.end());
    const WarmUpEnvironment sky{
        EnvironmentPrefilterSource::Kind::equirectangular,
        StandInTexture{GL_RGBA16F, GLTexture::Kind::texture2D, true, true, true}, true};
    const auto environment = warmUp.planEnvironments(std::vector{sky});
    plan.insert(plan.end(), environment.begin(), environment.end());
    const int count = static_cast<int>(plan.size());
    const int batch = warmUp.submit(std::move(plan));
    EXPECT_NE(batch, 0);
    int allDrawn = 0;
    warmUp.whenAllDrawn([&allDrawn] { ++allDrawn; });
    EXPECT_TRUE(warmUp.wait(batch, 120s));
    EXPECT_TRUE(warmUp.wait(120s));
    EXPECT_EQ(warmUp.drawnCount(), count);
    EXPECT_EQ(warmUp.failedCount(), 0);
    EXPECT_EQ(allDrawn, 1) << "before the last rehearsal counted as drawn";
    warmUp.whenAllDrawn([&allDrawn] { allDrawn += 10; });
    EXPECT_EQ(allDrawn, 11) << "at once when nothing is left";
    EXPECT_EQ(warmUp.submit({}), 0) << "nothing to wait for";
}

// A warm-up ended with rehearsals still queued gives them up and joins its threads.
TEST(FrameWarmUp, EndingWhileRehearsalsAreQueuedDoesNotWaitForThem) {
    test::RenderHarness harness;
    const auto mesh = test::rectangle(-1, -1, 1, 1).upload();
    GLTexture texture = GLTexture::make2D(64, 64, GL_SRGB8_ALPHA8, 7);
    std::vector<WarmUpFrame> plan;
    {
        FrameWarmUp planner(1);
        FrameScene frame;
        frame.camera = test::cameraLookingAt({0, 0, 3}, {0, 0, 0});
        FrameRequest request;
        for (int i = 0; i < 40; ++i) {
            SurfaceDraw s = texturedSurface(*mesh, &texture);
            s.material.baseColourMap.wrapS = GL_CLAMP_TO_EDGE;
            s.material.baseColourMap.magnification = GL_NEAREST;
            s.material.metalnessMap.texture = &texture;
            s.material.metalnessMap.minification = i % 2 == 0 ? GL_LINEAR : GL_NEAREST;
            s.material.roughnessMap.texture = i % 4 < 2 ? &texture : nullptr;
            s.material.emissionMap.texture = i % 8 < 4 ? &texture : nullptr;
            s.material.normalMap.texture = i % 16 < 8 ? &texture : nullptr;
            s.material.occlusionMap.texture = i < 16 ? &texture : nullptr;
            s.opacity = i < 32 ? 1.0f : 0.5f;
            frame.surfaces = {s};
            const int counts[] = {1};
            auto more = planner.planSurfaces(frame, false, false, request, counts);
            plan.insert(plan.end(), more.begin(), more.end());
        }
    }
    ASSERT_GT(plan.size(), 30u);
    auto warmUp = std::make_unique<FrameWarmUp>(1);
    warmUp->submit(std::move(plan));
    EXPECT_FALSE(warmUp->wait(1ms));
    // At most the rehearsal under way is finished first.
    auto ended = std::async(std::launch::async, [&warmUp] { warmUp.reset(); });
    EXPECT_EQ(ended.wait_for(60s), std::future_status::ready);
}

// The warm-up plans a frame's surfaces before its environments are prefiltered: the builder shows
// it the frame with surfaces and lights resolved and no environment, probe or background yet.
TEST(FrameWarmUp, TheBuilderShowsTheSurfacesBeforeResolvingEnvironments) {
    auto reference = test::makeReferenceScene(1);
    auto probe = Node::make("probe");
    probe->reflectionProbe.emplace();
    probe->reflectionProbe->environment = LightingEnvironment::ofColor({1, 0, 0, 1});
    probe->reflectionProbe->extent = Box::fromCorners({-2, -2, -2}, {2, 2, 2});
    reference->scene.root().addChild(std::move(probe));
    test::RenderHarness harness;
    ResourceCache resources(harness.pipeline().environmentPrefilter());
    SceneFrameBuilder builder(resources);
    const FrameSnapshot snapshot = FrameSnapshot::take(reference->scene, *reference->camera);
    int calls = 0;
    const FrameScene frame = builder.resolve(snapshot, SceneFrameBuilder::MotionHistory::advance,
                                             [&](const FrameScene& partial) {
                                                 ++calls;
                                                 EXPECT_FALSE(partial.surfaces.empty());
                                                 EXPECT_FALSE(partial.lights.empty());
                                                 EXPECT_EQ(partial.environment, nullptr);
                                                 EXPECT_FALSE(partial.probe.has_value());
                                                 EXPECT_EQ(partial.background.texture, nullptr);
                                             });
    EXPECT_EQ(calls, 1);
    EXPECT_NE(frame.environment, nullptr);
    ASSERT_TRUE(frame.probe.has_value());
    EXPECT_NE(frame.probe->environment, nullptr);
    EXPECT_NE(frame.background.texture, nullptr);
}

TEST(DriverShaderCacheMarker, NamesOneFilePerDriverAndIsPresentOnceWritten) {
    WarmUpTestFolder folder;
    const DriverShaderCacheMarker marker(folder.path(), "llvmpipe", "4.5 Mesa 22.3");
    const DriverShaderCacheMarker same(folder.path(), "llvmpipe", "4.5 Mesa 22.3");
    const DriverShaderCacheMarker otherVersion(folder.path(), "llvmpipe", "4.5 Mesa 23.0");
    const DriverShaderCacheMarker otherDriver(folder.path(), "llvmpipe4", ".5 Mesa 22.3");
    EXPECT_EQ(marker.file(), same.file());
    EXPECT_NE(marker.file(), otherVersion.file());
    EXPECT_NE(marker.file(), otherDriver.file()) << "the texts are not simply joined";
    EXPECT_EQ(marker.file().parent_path(), folder.path());
    EXPECT_FALSE(marker.isPresent());
    marker.write();
    EXPECT_TRUE(marker.isPresent());
    EXPECT_TRUE(same.isPresent());
    EXPECT_FALSE(otherVersion.isPresent());
}

TEST(DriverShaderCacheMarker, CountsAsPresentWhenTheDriverCacheIsOff) {
    WarmUpTestFolder folder;
    const DriverShaderCacheMarker marker(folder.path(), "llvmpipe", "4.5");
    for (const char* name : {"MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"}) {
        const char* before = std::getenv(name);
        const std::optional<std::string> kept =
            before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        ::setenv(name, "true", 1);
        EXPECT_TRUE(marker.isPresent()) << name;
        ::setenv(name, "false", 1);
        EXPECT_FALSE(marker.isPresent()) << name;
        if (kept) {
            ::setenv(name, kept->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

// Helpers are started before any context exists only where every driver's marker is surely
// absent: a folder with any marker, or a driver cache switched off, starts none.
TEST(DriverShaderCacheMarker, KnowsWithoutAContextThatNoDriverHasAMarker) {
    WarmUpTestFolder folder;
    const auto markers = folder.path() / "GraphicsShaders";
    EXPECT_TRUE(DriverShaderCacheMarker::noneIn(markers)) << "no folder yet";
    std::filesystem::create_directories(markers);
    EXPECT_TRUE(DriverShaderCacheMarker::noneIn(markers)) << "an empty folder";
    { std::ofstream(markers / "notes.txt") << "x"; }
    EXPECT_TRUE(DriverShaderCacheMarker::noneIn(markers)) << "a file that is no marker";
    DriverShaderCacheMarker(markers, "another driver", "1.0").write();
    EXPECT_FALSE(DriverShaderCacheMarker::noneIn(markers)) << "another driver's marker";

    // The start waits for the check: a folder crowded with other files is not read through.
    const auto crowded = folder.path() / "crowded";
    std::filesystem::create_directories(crowded);
    for (int index = 0; index < 1000; ++index) {
        std::ofstream(crowded / ("entry-" + std::to_string(index)));
    }
    EXPECT_FALSE(DriverShaderCacheMarker::noneIn(crowded)) << "a crowded folder";

    const auto unread = folder.path() / "unread";
    { std::ofstream(unread) << "x"; }
    EXPECT_FALSE(DriverShaderCacheMarker::noneIn(unread)) << "a folder that cannot be read";

    const char* before = std::getenv("MESA_SHADER_CACHE_DISABLE");
    const std::optional<std::string> kept =
        before != nullptr ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    EXPECT_FALSE(DriverShaderCacheMarker::noneIn(folder.path() / "missing")) << "cache off";
    if (kept) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", kept->c_str(), 1);
    } else {
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
    }
}

TEST(DriverShaderCacheMarker, AWriteThatFailsLeavesItAbsent) {
    WarmUpTestFolder folder;
    // A file where the marker's folder would be.
    const auto blocked = folder.path() / "blocked";
    { std::ofstream(blocked) << "x"; }
    const DriverShaderCacheMarker marker(blocked, "llvmpipe", "4.5");
    marker.write();
    EXPECT_FALSE(marker.isPresent());
    EXPECT_TRUE(std::filesystem::is_regular_file(blocked));
}

// In a home whose driver cache is new, the renderer builds the frame's driver code on warm-up
// threads first: its frames are the same bytes as those of a renderer that does not, and once a
// frame's code has been built at every quality it is drawn at the cache counts as filled.
void expectWarmingUpDrawsTheSameFramesAndMarksTheCacheFilled() {
    WarmUpTestFolder home;
    support::setContainerRootOverrideForTesting(home.path());
    auto reference = test::makeReferenceScene(2);
    RenderRequest preview;
    preview.width = 160;
    preview.height = 90;
    preview.multisampling = Multisampling::none;
    RenderRequest refined = preview;
    refined.multisampling.reset();

    std::filesystem::path markerFile;
    {
        GLContext probe;
        GLContext::MakeCurrent current(probe);
        markerFile = DriverShaderCacheMarker::forCurrentContext().file();
    }
    EXPECT_EQ(markerFile.parent_path().parent_path(), support::cachesDirectory());
    std::vector<ImageData> warmed;
    {
        Renderer renderer;
        EXPECT_FALSE(std::filesystem::exists(markerFile));
        warmed.push_back(renderer.renderImage(reference->scene, preview));
        for (int i = 0; i < 2; ++i) {
            warmed.push_back(renderer.renderImage(reference->scene, refined));
        }
        // The preview's warm-up built the camera's quality too, which the refined frame waits
        // for, and the marker is written once that is drawn. Frames drawn while the warm-up's
        // threads are still making their contexts (on a loaded machine) build their own code and
        // leave the marker to a later frame: the frames go on until one finds the threads ready.
        for (int i = 0; i < 200 && !std::filesystem::exists(markerFile); ++i) {
            renderer.renderImage(reference->scene, refined);
        }
        EXPECT_TRUE(std::filesystem::exists(markerFile));
    }
    std::vector<ImageData> plain;
    {
        Renderer renderer;  // finds the marker: no warm-up
        for (const RenderRequest* request : {&preview, &refined, &refined}) {
            plain.push_back(renderer.renderImage(reference->scene, *request));
        }
    }
    support::setContainerRootOverrideForTesting(std::nullopt);
    ASSERT_EQ(warmed.size(), plain.size());
    for (size_t i = 0; i < warmed.size(); ++i) {
        EXPECT_EQ(warmed[i].bytes, plain[i].bytes) << "frame " << i;
    }
}

TEST(FrameWarmUp, ARendererWarmingUpDrawsTheSameFramesAndMarksTheCacheFilled) {
    expectWarmingUpDrawsTheSameFramesAndMarksTheCacheFilled();
}

// The same with the warm-up in helper processes, as the application has it.
TEST(FrameWarmUp, ARendererWarmingUpInHelpersDrawsTheSameFramesAndMarksTheCacheFilled) {
    setWarmUpHelperExecutable(std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
    expectWarmingUpDrawsTheSameFramesAndMarksTheCacheFilled();
    setWarmUpHelperExecutable(std::nullopt);
}

// A renderer drawing a scene whose shadow state changes from frame to frame draws each frame as
// a renderer that draws only that frame: a frame whose caster left, or whose casters lie outside
// the light's categories, or that has no light, samples no map an earlier frame left behind.
TEST(FrameWarmUp, FramesWhoseShadowChangesAreDrawnAsAlone) {
    WarmUpTestFolder home;
    support::setContainerRootOverrideForTesting(home.path());
    auto reference = test::makeReferenceScene(2);
    Scene& scene = reference->scene;
    Node* sun = scene.root().childNode("sun", false);
    ASSERT_NE(sun, nullptr);
    const auto setCasting = [&scene](bool casts) {
        scene.root().visit([casts](Node& node) {
            node.castsShadow = casts;
            return true;
        });
    };
    RenderRequest request;
    request.width = 120;
    request.height = 80;
    const std::vector<std::pair<std::string, std::function<void()>>> states = {
        {"a caster", [] {}},
        {"its caster left", [&] { setCasting(false); }},
        {"a caster again", [&] { setCasting(true); }},
        {"casters outside the light's categories", [&] { sun->light->categoryMask = 0b10; }},
        {"a second casting light",
         [&] {
             sun->light->categoryMask = 0xFFFFFFFFu;
             auto second = Node::make("second sun");
             second->light.emplace(*sun->light);
             second->orientation = Quaternion::fromAxisAngle({1, 0, 0}, -1.2f);
             scene.root().addChild(std::move(second));
         }},
        {"the first light gone", [&] { sun->light.reset(); }},
        {"no light", [&] { scene.root().childNode("second sun", false)->removeFromParent(); }},
        {"a light and no caster",
         [&] {
             sun->light.emplace();
             sun->light->castsShadow = true;
             setCasting(false);
         }},
    };
    Renderer sequence;
    for (const auto& [name, apply] : states) {
        apply();
        const ImageData drawn = sequence.renderImage(scene, request);
        Renderer alone;
        EXPECT_EQ(drawn.bytes, alone.renderImage(scene, request).bytes) << name;
    }
    support::setContainerRootOverrideForTesting(std::nullopt);
}

// A helper still starting (on a loaded machine) holds back no frame: once another helper is ready
// the frames' rehearsals go to it, and the cache counts as filled once they are drawn.
TEST(FrameWarmUp, ARendererRehearsesOnTheReadyHelpersWhileAnotherIsStillStarting) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 3) {
        GTEST_SKIP() << "the renderer starts a single helper on fewer than three cores";
    }
    WarmUpTestFolder home;
    const std::filesystem::path stalled = home.path() / "stalled-helper";
    ::setenv("MIREL_TEST_HELPER_STALLS", stalled.c_str(), 1);
    setWarmUpHelperExecutable(std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
    support::setContainerRootOverrideForTesting(home.path());
    auto reference = test::makeReferenceScene(2);
    RenderRequest request;
    request.width = 160;
    request.height = 90;
    std::filesystem::path markerFile;
    {
        GLContext probe;
        GLContext::MakeCurrent current(probe);
        markerFile = DriverShaderCacheMarker::forCurrentContext().file();
    }
    {
        Renderer renderer;
        for (int i = 0; i < 200 && !std::filesystem::exists(markerFile); ++i) {
            renderer.renderImage(reference->scene, request);
        }
        EXPECT_TRUE(std::filesystem::exists(stalled)) << "no helper stalled";
        EXPECT_TRUE(std::filesystem::exists(markerFile))
            << "the frames waited for the stalled helper's start and rehearsed nothing";
    }
    support::setContainerRootOverrideForTesting(std::nullopt);
    setWarmUpHelperExecutable(std::nullopt);
    ::unsetenv("MIREL_TEST_HELPER_STALLS");
}

}  // namespace
}  // namespace mirel::engine
