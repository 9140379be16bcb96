#include <gtest/gtest.h>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/ShaderProgram.h"

namespace mirel::engine {
namespace {

TEST(RenderContext, EveryShaderCompilesAndLinksOnTheHeadlessContext) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    const char* fragments[] = {"EnvironmentToCube.glsl",
                               "PrefilterSpecular.glsl",
                               "BRDFIntegration.glsl",
                               "Background.glsl",
                               "LogLuminance.glsl",
                               "ExposureAdaptation.glsl",
                               "DepthOfField.glsl",
                               "MotionTileMax.glsl",
                               "MotionBlur.glsl",
                               "ToneMapping.glsl",
                               "Copy.glsl"};
    for (const char* fragment : fragments) {
        EXPECT_NO_THROW(ShaderProgram("FullscreenVertex.glsl", fragment)) << fragment;
    }
    EXPECT_NO_THROW(ShaderProgram("SurfaceVertex.glsl", "Surface.glsl"));
    EXPECT_NO_THROW(ShaderProgram("ShadowDepthVertex.glsl", "ShadowDepth.glsl"));
}

TEST(RenderContext, UnknownShaderFailsWithItsName) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    try {
        ShaderProgram("FullscreenVertex.glsl", "Missing.glsl");
        FAIL();
    } catch (const EngineFailure& failure) {
        EXPECT_EQ(failure.code, "shader_missing");
        EXPECT_NE(std::string(failure.what()).find("Missing.glsl"), std::string::npos);
    }
}

}  // namespace
}  // namespace mirel::engine
