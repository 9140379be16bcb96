/*
 * Builds one background value per kind. The image kinds share ownership of their image and carry
 * black as their colour; the colour kind has a null image and intensity 1. Equality compares image
 * pointers, not pixels.
 */
#include "Mirel/Engine/Background.h"

#include <utility>

namespace mirel::engine {

Background Background::ofColor(Color color) {
    return {BackgroundKind::color, color, nullptr, 1};
}

Background Background::ofImage(std::shared_ptr<Image> image, float intensity) {
    return {BackgroundKind::image, Color::black(), std::move(image), intensity};
}

Background Background::ofEquirectangular(std::shared_ptr<Image> image, float intensity) {
    return {BackgroundKind::equirectangular, Color::black(), std::move(image), intensity};
}

Background Background::ofCubeMap(std::shared_ptr<Image> image, float intensity) {
    return {BackgroundKind::cubeMap, Color::black(), std::move(image), intensity};
}

}  // namespace mirel::engine
