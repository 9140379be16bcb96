#pragma once

#include <memory>

namespace mirel::engine {

class FullscreenTriangle;
class GLTexture;
class ShaderProgram;

// Makes the mip levels of a 2D texture on the GPU, each from the one above it, as the driver's
// generation does, but with a program of our own that the driver's shader cache keeps: the
// driver's generation builds its blit shader again at every start, on a software renderer in
// front of the frame that needs it. For textures whose level 0 changes every frame (videos),
// where making the levels on the CPU would cost each frame more than drawing them.
class TextureMipRenderer {
public:
    TextureMipRenderer();
    ~TextureMipRenderer();
    TextureMipRenderer(const TextureMipRenderer&) = delete;
    TextureMipRenderer& operator=(const TextureMipRenderer&) = delete;

    // Fills levels 1 and on of a 2D texture from its level 0. The GL state it draws with
    // (framebuffer, viewport, program, bindings, enables) is given back as it found it.
    void generate(const GLTexture& texture);

private:
    std::unique_ptr<FullscreenTriangle> triangle_;
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
