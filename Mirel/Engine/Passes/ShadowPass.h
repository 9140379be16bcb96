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
// The map is made at the light's size the first time a frame casts a shadow, so a pipeline that
// draws none (or only small rehearsals) holds no full-size map.
class ShadowPass {
public:
    ShadowPass();
    ~ShadowPass();
    ShadowMap run(const FrameScene& scene);
    // The light whose shadow `run` draws for `scene` (an index into its lights), or -1 when it
    // draws none: no shadow-casting directional light, or no surface casting for it. The surface
    // pass builds its shadowed programs only when there is one.
    static int shadowingLight(const FrameScene& scene);
    // The side of the map the last frame that cast a shadow drew into; 0 before the first.
    int mapSize() const { return size_; }
    // The side of the map a light asking for `requested` pixels is drawn with.
    static int mapSizeFor(int requested);
    // The smallest side the map can have whose driver code is that of the map for `requested`
    // (the same power-of-two-ness): what a rehearsal of the frame draws with.
    static int standInSizeFor(int requested);

private:
    int size_ = 0;
    GLTexture depth_;
    GLFramebuffer framebuffer_;
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
