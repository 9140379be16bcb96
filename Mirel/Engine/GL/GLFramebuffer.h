#pragma once

#include <initializer_list>
#include <vector>

#include "Mirel/Engine/GL/GLObject.h"

namespace mirel::engine {

class GLTexture;

// A framebuffer object drawing into textures: colour attachments in order, an optional depth
// texture, or one level or cube face of a texture.
class GLFramebuffer {
public:
    GLFramebuffer() = default;
    // Throws EngineFailure when the driver reports the attachments incomplete.
    static GLFramebuffer make(std::initializer_list<const GLTexture*> colours,
                              const GLTexture* depth = nullptr, int level = 0);
    static GLFramebuffer make(const std::vector<const GLTexture*>& colours,
                              const GLTexture* depth = nullptr, int level = 0);
    // One level of one face of a cube map (for rendering environment maps face by face).
    static GLFramebuffer makeCubeFace(const GLTexture& cube, int face, int level);

    // Binds for drawing and sets the viewport to the attachment size.
    void bind() const;
    GLuint name() const { return name_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    static void checkComplete();
    GLFramebufferName name_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace mirel::engine
