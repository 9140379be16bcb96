/*
 * Wraps textures in framebuffer objects for drawing. Construction creates a name, binds it,
 * attaches the textures, checks completeness against that binding, then derives the size `bind`
 * later uses for the viewport. The factories leave the new framebuffer bound and never restore the
 * previous one. Textures are attached by name only and stay owned by the caller.
 */
#include "Mirel/Engine/GL/GLFramebuffer.h"

#include <algorithm>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

// Tests whichever framebuffer is bound, so it must run after attaching and before another bind.
// When it throws, the caller's local framebuffer deletes its name as the stack unwinds.
void GLFramebuffer::checkComplete() {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw EngineFailure("framebuffer_incomplete",
                            "The graphics system cannot render into the requested image format.");
    }
}

GLFramebuffer GLFramebuffer::make(std::initializer_list<const GLTexture*> colours,
                                  const GLTexture* depth, int level) {
    return make(std::vector<const GLTexture*>(colours), depth, level);
}

GLFramebuffer GLFramebuffer::make(const std::vector<const GLTexture*>& colours,
                                  const GLTexture* depth, int level) {
    GLFramebuffer framebuffer;
    framebuffer.name_ = GLFramebufferName(makeFramebufferName());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    std::vector<GLenum> drawBuffers;
    const GLTexture* sizing = nullptr;
    for (const GLTexture* colour : colours) {
        // The count so far is the next slot: the third colour, with two already listed, gets
        // GL_COLOR_ATTACHMENT0 + 2.
        const auto attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + drawBuffers.size());
        // A multisampled texture has no mip levels, so the requested level applies only to the
        // other kinds.
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, colour->target(), colour->name(),
                               colour->kind() == GLTexture::Kind::multisample2D ? 0 : level);
        drawBuffers.push_back(attachment);
        // The last colour ends up deciding the size; depth decides it only when there are no
        // colours.
        sizing = colour;
    }
    if (depth != nullptr) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth->target(), depth->name(),
                               depth->kind() == GLTexture::Kind::multisample2D ? 0 : level);
        sizing = sizing != nullptr ? sizing : depth;
    }
    // With depth alone, drawing and reading colour must be switched off, since OpenGL 3.3 reports
    // a framebuffer incomplete when either names a missing attachment.
    if (drawBuffers.empty()) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    } else {
        glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    }
    checkComplete();
    if (sizing != nullptr) {
        const bool levelled = sizing->kind() != GLTexture::Kind::multisample2D;
        // Halves once per level and stops at 1: a 1024 x 256 texture at level 9 gives 2 x 1, as
        // 256 >> 9 is 0.
        framebuffer.width_ = std::max(1, sizing->width() >> (levelled ? level : 0));
        framebuffer.height_ = std::max(1, sizing->height() >> (levelled ? level : 0));
    }
    return framebuffer;
}

GLFramebuffer GLFramebuffer::makeCubeFace(const GLTexture& cube, int face, int level) {
    GLFramebuffer framebuffer;
    framebuffer.name_ = GLFramebufferName(makeFramebufferName());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    // The six face targets are consecutive, so `face` runs from 0 (positive X) to 5 (negative Z).
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                           static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), cube.name(),
                           level);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    checkComplete();
    framebuffer.width_ = std::max(1, cube.width() >> level);
    framebuffer.height_ = framebuffer.width_;
    return framebuffer;
}

void GLFramebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, name());
    glViewport(0, 0, width_, height_);
}

}  // namespace mirel::engine
