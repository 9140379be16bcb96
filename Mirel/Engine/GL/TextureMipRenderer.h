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
// where making the large levels on the CPU would cost each frame more than drawing them. The
// small levels are made on the CPU from the last level drawn, read back once: the software
// driver finishes each level drawn before the next is read, at a cost that does not shrink with
// the level, so a level of a few thousand texels costs less made on the CPU than drawn.
class TextureMipRenderer {
public:
    // The longest side of a level made on the CPU; larger levels are drawn.
    static constexpr int kLargestSideMadeOnCPU = 128;

    TextureMipRenderer();
    ~TextureMipRenderer();
    TextureMipRenderer(const TextureMipRenderer&) = delete;
    TextureMipRenderer& operator=(const TextureMipRenderer&) = delete;

    // Fills levels 1 and on of a 2D texture (8-bit RGBA, sRGB or not, or half-float RGBA) from
    // its level 0. The GL state it draws with (framebuffer, viewport, program, bindings, enables)
    // is given back as it found it.
    void generate(const GLTexture& texture);

private:
    std::unique_ptr<FullscreenTriangle> triangle_;
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
