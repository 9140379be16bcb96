#pragma once

namespace mirel::engine {

// A colour in linear-light Rec. 709 / sRGB primaries with straight (not premultiplied) alpha.
// Values above 1 are allowed for emission and HDR backgrounds.
struct Color {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;

    // From sRGB-encoded components (0...1, as colour pickers and documents hold them).
    static Color fromSRGB(float red, float green, float blue, float alpha = 1);
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
};

// The sRGB transfer function and its inverse for one component.
float srgbToLinear(float value);
float linearToSRGB(float value);

}  // namespace mirel::engine
