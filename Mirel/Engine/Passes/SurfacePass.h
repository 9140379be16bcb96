#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "Mirel/Engine/GL/GLObject.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

class ShaderProgram;
struct FrameScene;
struct SurfaceDraw;
struct SurfaceMap;
struct ViewMatrices;
struct ShadowMap;

// Window rows [first, first + count) (from the bottom) a pass draws into; count 0: all; and,
// when `columns` is not 0, only columns [firstColumn, firstColumn + columns) of them. Surfaces
// that cannot cover them are skipped, which changes no pixel of those rows and columns.
struct SurfaceRows {
    int first = 0;
    int count = 0;
    int firstColumn = 0;
    int columns = 0;
};

// Draws surfaces with their materials and the frame's lights, shadow and environment into the
// bound framebuffer: opaque surfaces in rendering order first, then blended ones in rendering
// order and back to front. The overlay layer draws without depth test or lighting state from
// the scene beyond the environment (the gizmo above the finished image).
class SurfacePass {
public:
    enum class Selection { opaque, blended, all };
    enum class Layer { scene, overlay };
    SurfacePass();
    ~SurfacePass();
    void run(const FrameScene& scene, const std::vector<SurfaceDraw>& surfaces,
             const ViewMatrices& view, const ShadowMap& shadow, const GLTexture& brdfLookup,
             Layer layer, Selection selection = Selection::all, SurfaceRows rows = {});

private:
    // The features a surface program is compiled with.
    struct Variant {
        int mapMask = 0;  // bit i: material map i (base, metalness, roughness, occlusion, normal,
                          // emission) is sampled
        bool constant = false;
        bool environment = false;
        bool probe = false;
        bool shadow = false;
        bool backedBase = false;  // the base map lies on a backing colour (SurfaceMap::backing)
    };
    ShaderProgram& program(const Variant& variant);
    void bindMap(int unit, const SurfaceMap& map);
    GLuint sampler(const SurfaceMap& map);
    std::map<int, std::unique_ptr<ShaderProgram>> programs_;
    std::map<std::tuple<GLenum, GLenum, GLenum, GLenum>, GLuint> samplers_;
    GLTexture blackCube_;
    GLTexture shadowPlaceholder_;
};

}  // namespace mirel::engine
