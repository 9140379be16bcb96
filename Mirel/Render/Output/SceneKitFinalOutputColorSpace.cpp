/*
 * Maps the canvas's color space text to one of two supported output color spaces, and that choice
 * to the numeric color properties of a video. Unknown text throws instead of falling back to sRGB.
 */
#include "Mirel/Render/Output/SceneKitFinalOutputColorSpace.h"

#include "Mirel/Render/Output/RenderOutputFailures.h"

namespace mirel::render {
namespace {

bool isTrimmedSpace(char character) {
    // White space and new lines, as the canvas text may carry them at either end.
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' ||
           character == '\v' || character == '\f';
}

// Narrows the view without copying, so the result lives only as long as the caller's text. The
// empty test must come before front and back, which are undefined on an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isTrimmedSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isTrimmedSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

SceneKitFinalOutputColorSpace sceneKitFinalOutputColorSpace(std::string_view canvasColorSpace) {
    const std::string_view name = trimmed(canvasColorSpace);
    // Matching is exact after trimming: " sRGB\n" is accepted, "srgb" is not.
    if (name == "sRGB") {
        return SceneKitFinalOutputColorSpace::sRGB;
    }
    if (name == "Display P3") {
        return SceneKitFinalOutputColorSpace::displayP3;
    }
    throw RenderOutputFailures::unsupportedColorSpace();
}

VideoColorProperties videoColorProperties(SceneKitFinalOutputColorSpace colorSpace) {
    VideoColorProperties properties;
    // Only the primaries depend on the color space; the other two values are shared.
    properties.colorPrimaries = colorSpace == SceneKitFinalOutputColorSpace::displayP3 ? 12 : 1;
    properties.transferCharacteristics = 13;
    properties.matrixCoefficients = 1;
    return properties;
}

}  // namespace mirel::render
