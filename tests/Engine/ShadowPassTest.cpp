#include "Mirel/Engine/Passes/ShadowPass.h"

#include <gtest/gtest.h>

#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {
namespace {

FrameScene sceneWithOneCaster(bool shadowLight, int mapSize) {
    FrameScene scene;
    SurfaceDraw caster;
    caster.castsShadow = true;
    caster.radius = 1;
    scene.surfaces.push_back(caster);
    FrameLight light;
    light.kind = FrameLight::Kind::directional;
    light.castsShadow = shadowLight;
    light.shadowMapSize = mapSize;
    scene.lights.push_back(light);
    return scene;
}

// A pipeline holds no shadow map until a frame casts a shadow (a warm-up thread's pipeline that
// only draws rehearsals never holds a full-size one); the map is then the light's size.
TEST(ShadowPass, MakesItsMapOnlyWhenAFrameCastsAShadowAtTheLightsSize) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    ShadowPass pass;
    EXPECT_EQ(pass.mapSize(), 0);
    EXPECT_EQ(pass.run(sceneWithOneCaster(false, 2048)).depth, nullptr);
    EXPECT_EQ(pass.mapSize(), 0) << "a frame without a shadow-casting light makes no map";

    const ShadowMap small = pass.run(sceneWithOneCaster(true, 64));
    ASSERT_NE(small.depth, nullptr);
    EXPECT_EQ(small.depth->width(), 64);
    EXPECT_EQ(pass.mapSize(), 64);
    const ShadowMap large = pass.run(sceneWithOneCaster(true, 512));
    ASSERT_NE(large.depth, nullptr);
    EXPECT_EQ(large.depth->width(), 512);
    EXPECT_FLOAT_EQ(large.texel, 1.0F / 512);
}

// A rehearsal's stand-in map is small, is a size the pass draws as it is (not clamped to
// another), and is a power of two exactly when the map it stands for is, so the driver builds
// the same code for sampling it.
TEST(ShadowPass, AStandInMapIsSmallAndSampledByTheSameCodeAsTheMapItStandsFor) {
    for (const int requested : {2048, 4096, 1000, 3000, 64, 65, 10, 100000}) {
        const int standIn = ShadowPass::standInSizeFor(requested);
        const int drawn = ShadowPass::mapSizeFor(requested);
        EXPECT_LE(standIn, 96) << requested;
        EXPECT_EQ(ShadowPass::mapSizeFor(standIn), standIn) << requested;
        EXPECT_EQ(GLTexture::isPowerOfTwoSide(standIn), GLTexture::isPowerOfTwoSide(drawn))
            << requested;
    }
}

}  // namespace
}  // namespace mirel::engine
