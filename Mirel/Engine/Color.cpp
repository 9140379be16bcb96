#include "Mirel/Engine/Color.h"

#include <cmath>

namespace mirel::engine {

float srgbToLinear(float value) {
    if (value <= 0.04045f) {
        return value / 12.92f;
    }
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float linearToSRGB(float value) {
    if (value <= 0.0031308f) {
        return value * 12.92f;
    }
    return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

Color Color::fromSRGB(float red, float green, float blue, float alpha) {
    return {srgbToLinear(red), srgbToLinear(green), srgbToLinear(blue), alpha};
}

}  // namespace mirel::engine
