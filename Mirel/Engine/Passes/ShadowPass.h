#pragma once

#include <memory>

#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/Matrix4.h"

namespace mirel::engine {

class ShaderProgram;
struct FrameScene;

// What the surface pass needs to look a shadow up: which light casts it, the map and the matrix
// from world space to the map's texture coordinates and depth.
struct ShadowMap {
    int light = -1;
    const GLTexture* depth = nullptr;
    Matrix4 worldToMap;
    float texel = 0;         // in map texture coordinates
    float normalOffset = 0;  // one texel in world units
    float depthBias = 0;     // one texel in map depth units
};

// Renders the depth of every shadow-casting surface as seen from the first shadow-casting
// directional light, with an orthographic projection fitted to the scene's bounding spheres.
class ShadowPass {
public:
    explicit ShadowPass(int size = 2048);
    ~ShadowPass();
    ShadowMap run(const FrameScene& scene);

private:
    int size_;
    GLTexture depth_;
    GLFramebuffer framebuffer_;
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
