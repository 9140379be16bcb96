#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Mirel/Engine/MaterialProperty.h"

namespace mirel::engine {

enum class LightingModel {
    physicallyBased,  // metallic-roughness shading with image-based and direct lights
    constant,         // unlit: base colour (plus emission) as it stands
};

enum class BlendMode {
    alpha,    // source over, straight alpha
    add,      // source added to what is below
    replace,  // no blending
};

// Which colour channels a material writes; empty draws nothing but still takes part in hit
// tests (invisible, wider hit shapes).
enum ColorMask : std::uint8_t {
    colorMaskNone = 0,
    colorMaskRed = 1,
    colorMaskGreen = 2,
    colorMaskBlue = 4,
    colorMaskAlpha = 8,
    colorMaskAll = 15,
};

// Plain settings of a surface. Geometries share materials through `std::shared_ptr`; the
// renderer reads them every frame, so a change shows at the next draw. Slots left empty take
// these defaults: base colour white, metalness 0, roughness 0.5, occlusion 1, no normal map, no
// emission.
struct Material {
    std::string name;
    LightingModel lightingModel = LightingModel::physicallyBased;

    MaterialProperty baseColor;         // colour, image (sRGB), or a grey level
    MaterialProperty metalness;         // number or image (blue channel, as glTF)
    MaterialProperty roughness;         // number or image (green channel, as glTF)
    MaterialProperty ambientOcclusion;  // image (red channel) or number
    MaterialProperty normal;            // tangent-space normal map
    MaterialProperty emission;          // colour or image, added unlit

    // 1 is opaque; below 1 the material blends with what lies behind it.
    float transparency = 1;
    // Share of the light a clear surface lets through (0 to 1), as thin glass: its diffuse part
    // gives way to what lies behind it while its specular reflection stays whole. Above 0 the
    // material draws in the blended pass.
    float transmission = 0;
    BlendMode blendMode = BlendMode::alpha;
    // False: no punctual light (directional, point, spot, ambient) lights the surface, only the
    // lighting environment does; a reflection overlay on glass shows the room, never a lamp's
    // highlight.
    bool isLitByLights = true;
    // A display showing a picture: it gives off its own light, so the camera's HDR exposure and
    // tone curve leave its pixels as they are (its white stays white and no hue turns) while the
    // rest of the frame is exposed and tone-mapped around it.
    bool isDisplay = false;
    // True when base colour alpha below 1 (from the colour or the image) also blends; a texture
    // with transparent pixels needs this.
    bool usesAlphaBlending = false;
    bool isDoubleSided = false;
    bool readsFromDepthBuffer = true;
    bool writesToDepthBuffer = true;
    std::uint8_t colorWriteMask = colorMaskAll;

    friend bool operator==(const Material&, const Material&) = default;

    // True when the material draws in the blended (back to front) pass.
    bool isTransparent() const;
    static std::shared_ptr<Material> make(std::string name = {});
};

}  // namespace mirel::engine
