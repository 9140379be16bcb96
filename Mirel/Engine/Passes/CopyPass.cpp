/*
 * Draws a texture into the given framebuffer with one triangle, asking the shader for sRGB
 * encoding when requested. The framebuffer binding, viewport and disabled blending and depth test
 * stay in place afterwards, so later drawing has to set its own.
 */
#include "Mirel/Engine/Passes/CopyPass.h"

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"

namespace mirel::engine {

CopyPass::CopyPass()
    : program_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "Copy.glsl")) {}

CopyPass::~CopyPass() = default;

void CopyPass::run(const GLTexture& source, Encoding encoding, unsigned framebuffer, int width,
                   int height, const FullscreenTriangle& triangle) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    program_->use();
    program_->set("source", 0);
    program_->set("encodeSRGB", encoding == Encoding::srgb ? 1 : 0);
    source.bind(0);
    glBindSampler(0, 0);
    triangle.draw();
}

}  // namespace mirel::engine
