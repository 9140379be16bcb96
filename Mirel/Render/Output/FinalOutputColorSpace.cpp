/*
 * Recognises the two exportable colour spaces by their exact names and maps each to the three tag
 * numbers of a movie track.
 */
#include "Mirel/Render/Output/FinalOutputColorSpace.h"

#include "Mirel/Render/Output/RenderOutputFailures.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::render {

FinalOutputColorSpace finalOutputColorSpace(std::string_view canvasColorSpace) {
    // Any Unicode white space or line break at either end is ignored, not just ASCII.
    const std::string name = support::trimmingWhitespaceAndNewlines(canvasColorSpace);
    if (name == "sRGB") {
        return FinalOutputColorSpace::sRGB;
    }
    if (name == "Display P3") {
        return FinalOutputColorSpace::displayP3;
    }
    throw RenderOutputFailures::unsupportedColorSpace();
}

VideoColorProperties videoColorProperties(FinalOutputColorSpace colorSpace) {
    VideoColorProperties properties;
    // Just the primaries differ between the spaces: Display P3 gives 12, 13, 1 and sRGB gives 1,
    // 13, 1.
    properties.colorPrimaries = colorSpace == FinalOutputColorSpace::displayP3 ? 12 : 1;
    properties.transferCharacteristics = 13;
    properties.matrixCoefficients = 1;
    return properties;
}

}  // namespace mirel::render
