/*
 * Builds lighting environments lit by a colour, a latitude-longitude image or a cube map.
 */
#include "Mirel/Engine/LightingEnvironment.h"

#include <utility>

namespace mirel::engine {

LightingEnvironment LightingEnvironment::ofColor(Color color, float intensity) {
    // The braces fill the fields by position (source, color, image, intensity), so reordering them
    // in the struct breaks these factories.
    return {EnvironmentSource::color, color, nullptr, intensity};
}

LightingEnvironment LightingEnvironment::ofEquirectangular(std::shared_ptr<Image> image,
                                                           float intensity) {
    return {EnvironmentSource::equirectangular, Color::white(), std::move(image), intensity};
}

LightingEnvironment LightingEnvironment::ofCubeMap(std::shared_ptr<Image> image, float intensity) {
    return {EnvironmentSource::cubeMap, Color::white(), std::move(image), intensity};
}

}  // namespace mirel::engine
