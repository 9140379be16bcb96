#pragma once

#include <memory>

namespace mirel::engine {

class FullscreenTriangle;
class GLTexture;
class ShaderProgram;

// Copies the finished image into a framebuffer the engine does not own (a view's).
class CopyPass {
public:
    enum class Encoding { asStored, srgb };
    CopyPass();
    ~CopyPass();
    void run(const GLTexture& source, Encoding encoding, unsigned framebuffer, int width,
             int height, const FullscreenTriangle& triangle);

private:
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
