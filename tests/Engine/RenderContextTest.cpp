/*
 * Builds the engine's shader programs on a real GL context, so a source that fails to compile or
 * link is caught by name. Each case creates its own context and makes it current before the first
 * program, since compiling needs a current context.
 */
#include <gtest/gtest.h>

#include <string>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/ShaderProgram.h"

namespace mirel::engine {
namespace {

TEST(RenderContext, EveryShaderCompilesAndLinksOnTheHeadlessContext) {
    GLContext context;
    // Declared after the context and therefore destroyed before it.
    GLContext::MakeCurrent current(context);
    const char* fragments[] = {"EnvironmentToCube.glsl",  "PrefilterSpecular.glsl",
                               "BRDFIntegration.glsl",    "LogLuminance.glsl",
                               "ExposureAdaptation.glsl", "DepthOfField.glsl",
                               "MotionTileMax.glsl",      "MotionBlur.glsl",
                               "ToneMapping.glsl",        "Copy.glsl"};
    for (const char* fragment : fragments) {
        // The program is a temporary, gone at the end of the statement while the context is still
        // current.
        EXPECT_NO_THROW(ShaderProgram("FullscreenVertex.glsl", fragment)) << fragment;
    }
    EXPECT_NO_THROW(ShaderProgram("BackgroundVertex.glsl", "Background.glsl"));
    EXPECT_NO_THROW(ShaderProgram("SurfaceVertex.glsl", "Surface.glsl"));
    EXPECT_NO_THROW(ShaderProgram("ShadowDepthVertex.glsl", "ShadowDepth.glsl"));
}

// The variants that read the scene from its multisampled target, with every tone-mapping stage
// left out and put in.
TEST(RenderContext, MultisampledSceneReadersCompile) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    EXPECT_NO_THROW(
        ShaderProgram("FullscreenVertex.glsl", "LogLuminance.glsl", {"MULTISAMPLED 1"}));
    for (const char* stage : {"0", "1"}) {
        // A std::string, because the literals below cannot be joined to a plain character pointer
        // with +.
        const std::string on = stage;
        EXPECT_NO_THROW(ShaderProgram(
            "FullscreenVertex.glsl", "ToneMapping.glsl",
            {"HDR " + on, "FRINGE 0", "CONTRAST " + on, "VIGNETTE " + on, "MULTISAMPLED 1"}))
            << stage;
    }
}

TEST(RenderContext, UnknownShaderFailsWithItsName) {
    GLContext context;
    GLContext::MakeCurrent current(context);
    try {
        ShaderProgram("FullscreenVertex.glsl", "Missing.glsl");
        // Reached only if nothing was thrown; an exception of another type escapes the handler and
        // fails the test as well.
        FAIL();
    } catch (const EngineFailure& failure) {
        EXPECT_EQ(failure.code, "shader_missing");
        EXPECT_NE(std::string(failure.what()).find("Missing.glsl"), std::string::npos);
    }
}

}  // namespace
}  // namespace mirel::engine
