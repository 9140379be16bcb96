#include "Mirel/Engine/Passes/FrameTargets.h"

#include <algorithm>

namespace mirel::engine {

void FrameTargets::ensure(int width, int height, int samples, OutputFormat format) {
    if (width == width_ && height == height_ && samples == samples_ && format == format_) {
        return;
    }
    *this = FrameTargets();
    colour_ = GLTexture::make2D(width, height, GL_RGBA16F);
    motion_ = GLTexture::make2D(width, height, GL_RG16F);
    depth_ = GLTexture::make2D(width, height, GL_DEPTH_COMPONENT32F);
    depth_.setFilter(GL_NEAREST, GL_NEAREST);
    motion_.setFilter(GL_NEAREST, GL_NEAREST);
    resolved_ = GLFramebuffer::make({&colour_, &motion_}, &depth_);
    if (samples > 1) {
        multisampledColour_ = GLTexture::makeMultisample(width, height, GL_RGBA16F, samples);
        GLint stored = samples;
        glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &stored);
        storedSamples_ = std::max(stored, samples);
        multisampledMotion_ = GLTexture::makeMultisample(width, height, GL_RG16F, samples);
        multisampledDepth_ =
            GLTexture::makeMultisample(width, height, GL_DEPTH_COMPONENT32F, samples);
        multisampled_ =
            GLFramebuffer::make({&multisampledColour_, &multisampledMotion_}, &multisampledDepth_);
        // Blits resolve one colour attachment at a time; these single-attachment views do that.
        multisampledColourOnly_ = GLFramebuffer::make({&multisampledColour_}, &multisampledDepth_);
        multisampledMotionOnly_ = GLFramebuffer::make({&multisampledMotion_});
        resolvedColourOnly_ = GLFramebuffer::make({&colour_}, &depth_);
        resolvedMotionOnly_ = GLFramebuffer::make({&motion_});
    }
    postA_ = GLTexture::make2D(width, height, GL_RGBA16F);
    postB_ = GLTexture::make2D(width, height, GL_RGBA16F);
    postAFramebuffer_ = GLFramebuffer::make({&postA_});
    postBFramebuffer_ = GLFramebuffer::make({&postB_});
    output_ = GLTexture::make2D(width, height,
                                format == OutputFormat::srgb8 ? GL_SRGB8_ALPHA8 : GL_RGBA16F);
    outputFramebuffer_ = GLFramebuffer::make({&output_});
    width_ = width;
    height_ = height;
    samples_ = samples;
    if (samples <= 1) {
        storedSamples_ = 1;
    }
    format_ = format;
}

void FrameTargets::setWritesMotion(bool writesMotion) {
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFramebuffer().name());
    glDrawBuffers(writesMotion ? 2 : 1, buffers);
}

void FrameTargets::resolve(ResolvedImages images) {
    if (samples_ <= 1) {
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampledColourOnly_.name());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedColourOnly_.name());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_,
                      GL_COLOR_BUFFER_BIT | (images.depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
    if (!images.motion) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampledMotionOnly_.name());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedMotionOnly_.name());
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace mirel::engine
