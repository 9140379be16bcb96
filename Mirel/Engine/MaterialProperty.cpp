/*
 * Each factory fills one of colour, image or number and leaves the rest at defaults; a null image
 * still gives an empty slot.
 */
#include "Mirel/Engine/MaterialProperty.h"

#include <utility>

namespace mirel::engine {

MaterialProperty MaterialProperty::ofColor(Color color) {
    MaterialProperty p;
    p.color = color;
    return p;
}

MaterialProperty MaterialProperty::ofImage(std::shared_ptr<Image> image) {
    MaterialProperty p;
    p.image = std::move(image);
    return p;
}

MaterialProperty MaterialProperty::ofNumber(float number) {
    MaterialProperty p;
    p.number = number;
    return p;
}

}  // namespace mirel::engine
