#pragma once

#include <string_view>

namespace mirel::render {

// The colour coding a movie track is tagged with, as ITU-T H.273 code points (the values
// FFmpeg's AVColorPrimaries, AVColorTransferCharacteristic and AVColorSpace use).
struct VideoColorProperties {
    int colorPrimaries = 1;            // 1: ITU-R BT.709; 12: P3 with the D65 white point
    int transferCharacteristics = 13;  // 13: IEC 61966-2-1 (sRGB)
    int matrixCoefficients = 1;        // 1: ITU-R BT.709

    friend bool operator==(const VideoColorProperties&, const VideoColorProperties&) = default;
};

// The colour space every output of the offline renderer is written in, named by the project's
// canvas. Only the two spaces below can be exported.
enum class FinalOutputColorSpace { sRGB, displayP3 };

// The space the canvas's colour-space text names: "sRGB" or "Display P3" after trimming white
// space at both ends, compared case-sensitively. Any other text throws the unsupported
// colour-space failure (a ProjectOperationFailure, "unsupported_format", not retryable).
FinalOutputColorSpace finalOutputColorSpace(std::string_view canvasColorSpace);

// The movie colour tags of a space: BT.709 or P3-D65 primaries, the sRGB transfer function and
// the BT.709 matrix for both.
VideoColorProperties videoColorProperties(FinalOutputColorSpace colorSpace);

}  // namespace mirel::render
