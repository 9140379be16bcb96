/*
 * Decides whether a material draws in the blended pass, and makes named materials.
 */
#include "Mirel/Engine/Material.h"

namespace mirel::engine {

bool Material::isTransparent() const {
    // Comes first, so a material that writes no channel stays out of the blended pass even at
    // transparency 0.5.
    if (colorWriteMask == colorMaskNone) {
        return false;
    }
    if (transparency < 1 || transmission > 0 || blendMode == BlendMode::add) {
        return true;
    }
    if (usesAlphaBlending) {
        return true;
    }
    // The colour's alpha counts only without an image, which wins over it.
    return baseColor.color && !baseColor.image && baseColor.color->alpha < 1;
}

std::shared_ptr<Material> Material::make(std::string name) {
    auto material = std::make_shared<Material>();
    material->name = std::move(name);
    return material;
}

}  // namespace mirel::engine
