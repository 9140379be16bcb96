#pragma once

#include <memory>

#include "Mirel/Engine/Color.h"

namespace mirel::engine {

class Image;

// Where image-based lighting comes from.
enum class EnvironmentSource {
    none,             // no image-based light
    color,            // a uniform environment of one colour
    equirectangular,  // a 2:1 latitude-longitude image (any decoded format)
    cubeMap,          // an image with six square faces
};

// The image-based lighting of a scene or of a reflection probe. The renderer prefilters the
// source into specular and irradiance maps once per image version.
struct LightingEnvironment {
    EnvironmentSource source = EnvironmentSource::none;
    Color color = Color::white();
    std::shared_ptr<Image> image;
    float intensity = 1;

    friend bool operator==(const LightingEnvironment&, const LightingEnvironment&) = default;

    static LightingEnvironment ofColor(Color color, float intensity = 1);
    static LightingEnvironment ofEquirectangular(std::shared_ptr<Image> image, float intensity = 1);
    static LightingEnvironment ofCubeMap(std::shared_ptr<Image> image, float intensity = 1);
};

}  // namespace mirel::engine
