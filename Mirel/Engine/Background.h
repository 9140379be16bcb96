#pragma once

#include <memory>

#include "Mirel/Engine/Color.h"

namespace mirel::engine {

class Image;

enum class BackgroundKind {
    none,             // transparent: alpha 0 where nothing is drawn, kept for export
    color,            // one colour
    image,            // a 2D image stretched over the whole frame
    equirectangular,  // a 2:1 panorama around the camera
    cubeMap,          // a six-face cube around the camera
};

// What the frame shows where no geometry is drawn.
struct Background {
    BackgroundKind kind = BackgroundKind::none;
    Color color = Color::black();
    std::shared_ptr<Image> image;
    float intensity = 1;

    friend bool operator==(const Background&, const Background&) = default;

    static Background ofColor(Color color);
    static Background ofImage(std::shared_ptr<Image> image, float intensity = 1);
    static Background ofEquirectangular(std::shared_ptr<Image> image, float intensity = 1);
    static Background ofCubeMap(std::shared_ptr<Image> image, float intensity = 1);
};

}  // namespace mirel::engine
