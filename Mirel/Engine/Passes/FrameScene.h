#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/CameraEffects.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class GPUMesh;
class GLTexture;
struct PrefilteredEnvironment;

// One frame as the passes draw it: flat lists of what is visible with world matrices resolved.
// The renderer builds it from the scene graph; tests build it directly.

struct SurfaceMap {
    const GLTexture* texture = nullptr;
    std::array<float, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1};  // column-major 3x3 on (u, v, 1)
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
    GLenum minification = GL_LINEAR_MIPMAP_LINEAR;
    GLenum magnification = GL_LINEAR;
    // Premultiplied linear colour the map is laid on, bounded to its 0...1 rectangle (base
    // colour only; see MaterialProperty::backing).
    std::optional<std::array<float, 4>> backing;

    friend bool operator==(const SurfaceMap&, const SurfaceMap&) = default;
};

struct SurfaceMaterial {
    enum class Model { physicallyBased, constant };
    Model model = Model::physicallyBased;
    std::array<float, 4> baseColour{1, 1, 1, 1};
    SurfaceMap baseColourMap;
    float metalness = 0;
    SurfaceMap metalnessMap;
    float roughness = 0.5f;
    SurfaceMap roughnessMap;
    float occlusionStrength = 1;
    SurfaceMap occlusionMap;
    float normalStrength = 1;
    SurfaceMap normalMap;
    std::array<float, 3> emission{0, 0, 0};
    SurfaceMap emissionMap;
    float occlusion = 1;      // a constant occlusion multiplied with the map's
    float transmission = 0;   // diffuse share let through; the specular reflection stays whole
    bool litByLights = true;  // false: only the environment lights it
    bool display = false;     // kept out of the HDR exposure and tone curve
    enum class Blend { alpha, add, replace };
    bool doubleSided = false;
    bool blended = false;  // drawn in the blended pass, back to front
    Blend blend = Blend::alpha;
    bool depthTest = true;
    bool depthWrite = true;
    std::array<bool, 4> colourWrite{true, true, true, true};
    bool writesColour() const {
        return colourWrite[0] || colourWrite[1] || colourWrite[2] || colourWrite[3];
    }

    friend bool operator==(const SurfaceMaterial&, const SurfaceMaterial&) = default;
};

struct SurfaceDraw {
    const GPUMesh* mesh = nullptr;
    int element = 0;
    Matrix4 world;
    Matrix4 previousWorld;
    SurfaceMaterial material;
    float opacity = 1;
    int renderingOrder = 0;
    bool castsShadow = true;
    std::uint32_t categoryMask = 0xFFFFFFFFu;  // lights whose mask shares a bit light it
    // World-space bounding sphere, for shadow fitting and sorting.
    Vector3 centre;
    float radius = 0;
    // The geometry's own bounds, before `world` (empty when not known): the corners of the box
    // bound the pixels the surface covers.
    Box bounds;

    friend bool operator==(const SurfaceDraw&, const SurfaceDraw&) = default;
};

struct FrameLight {
    enum class Kind { directional, point, spot, ambient };
    Kind kind = Kind::directional;
    std::array<float, 3> colour{1, 1, 1};  // colour times intensity
    Vector3 position;
    Vector3 direction{0, 0, -1};  // the direction the light travels
    float attenuationStart = 0;
    float attenuationEnd = 0;  // no falloff when not beyond the start
    float innerConeCos = 1;
    float outerConeCos = 0.7f;
    bool castsShadow = false;
    float shadowDarkness = 1;  // how dark a full shadow gets, 0...1
    int shadowMapSize = 2048;
    float shadowRadius = 3;       // softening in shadow-map texels
    float shadowBias = 1;         // in shadow-map depth steps
    float orthographicScale = 0;  // half height of the shadow volume; 0 fits the casters
    std::uint32_t categoryMask = 0xFFFFFFFFu;

    friend bool operator==(const FrameLight&, const FrameLight&) = default;
};

struct FrameBackground {
    enum class Kind { none, colour, image, equirectangular, cube };
    Kind kind = Kind::none;
    std::array<float, 4> colour{0, 0, 0, 1};
    const GLTexture* texture = nullptr;
    std::array<float, 9> imageTransform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float intensity = 1;

    friend bool operator==(const FrameBackground&, const FrameBackground&) = default;
};

struct FrameProbe {
    const PrefilteredEnvironment* environment = nullptr;
    Vector3 position;
    Vector3 boxMin;
    Vector3 boxMax;
    float intensity = 1;
    bool parallaxCorrection = true;

    friend bool operator==(const FrameProbe&, const FrameProbe&) = default;
};

struct FrameCamera {
    Matrix4 view;
    Matrix4 previousView;
    float verticalFieldOfView = 1.0471976f;  // radians
    float near = 0.1f;
    float far = 100;
    bool automaticDepthRange = false;
    CameraEffects effects;

    friend bool operator==(const FrameCamera&, const FrameCamera&) = default;
};

struct FrameScene {
    FrameCamera camera;
    std::vector<SurfaceDraw> surfaces;
    std::vector<SurfaceDraw> overlays;
    std::vector<FrameLight> lights;
    const PrefilteredEnvironment* environment = nullptr;
    float environmentIntensity = 1;
    std::optional<FrameProbe> probe;
    FrameBackground background;

    friend bool operator==(const FrameScene&, const FrameScene&) = default;
};

}  // namespace mirel::engine
