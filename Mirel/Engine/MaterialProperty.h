#pragma once

#include <memory>
#include <optional>

#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/Matrix4.h"

namespace mirel::engine {

class Image;

enum class WrapMode { clamp, repeat, mirror };
enum class FilterMode { none, nearest, linear };

// One slot of a material (base colour, metalness, roughness, ...). What it holds is a colour, an
// image, or a plain number; with none of them the material's default for the slot applies.
// Images are sampled through `contentsTransform` (applied to texture coordinates), the wrap
// modes and the filters; `intensity` scales what the slot holds. The struct is a value: keep a
// copy to swap an image in at run time and assign the copy back to restore what it held.
struct MaterialProperty {
    std::optional<Color> color;
    std::shared_ptr<Image> image;  // wins over `color` when both are set
    std::optional<float> number;   // a scalar for metalness, roughness, occlusion
    float intensity = 1;
    Matrix4 contentsTransform;
    WrapMode wrapS = WrapMode::clamp;
    WrapMode wrapT = WrapMode::clamp;
    FilterMode minificationFilter = FilterMode::linear;
    FilterMode magnificationFilter = FilterMode::linear;
    FilterMode mipFilter = FilterMode::linear;  // none disables mipmaps for this slot
    int textureCoordinateSet = 0;               // 0 or 1
    // With a backing (base colour slot only), the image is a picture laid on a solid colour:
    // texture coordinates outside 0...1 after the contents transform show the backing alone, and
    // the picture's pixels lie over it by their alpha, as a raster composed over that colour.
    std::optional<Color> backing;

    friend bool operator==(const MaterialProperty&, const MaterialProperty&) = default;

    bool isEmpty() const { return !color && !image && !number; }
    static MaterialProperty ofColor(Color color);
    static MaterialProperty ofImage(std::shared_ptr<Image> image);
    static MaterialProperty ofNumber(float number);
};

}  // namespace mirel::engine
