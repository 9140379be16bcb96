#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Raster/RasterFrameComposite.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::engine {
struct ImageData;
}

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

// Turns the sample images rendered for one frame into one encoded PNG, JPEG, GIF or TIFF image,
// in memory or in a file. The samples are averaged into one image in the output colour space,
// 8 bits per channel; PNG, JPEG and TIFF carry that space's ICC profile (GIF cannot). Alpha
// survives in PNG and TIFF only. The same frame always gives the same bytes. One call at a time;
// no state is kept between calls, so a failed frame leaves the encoder usable.
class RasterFrameEncoder {
public:
    explicit RasterFrameEncoder(FinalOutputColorSpace colorSpace,
                                RasterSampleAlpha sampleAlpha = RasterSampleAlpha::premultiplied);

    // Whether this system can write the format (Qt's image plugins for PNG, JPEG and TIFF;
    // giflib for GIF).
    static bool supports(RasterFrameFormat format);

    // The encoded image. `quality` (clamped into 0...1) is used by JPEG only. Throws the frame
    // encoding failure, or OperationCancelled before or after the work.
    std::vector<std::uint8_t> data(std::span<const engine::ImageData> samples,
                                   RasterFrameFormat format, double quality, std::stop_token stop);

    // The same bytes written to `file` (created or replaced; a symbolic link there is refused).
    void write(std::span<const engine::ImageData> samples, RasterFrameFormat format, double quality,
               const std::filesystem::path& file, std::stop_token stop);

    FinalOutputColorSpace colorSpace() const { return colorSpace_; }

    // The failure of a frame that cannot be encoded ("internal_error", retryable).
    static scene::ProjectOperationFailure encodingFailure();

private:
    std::vector<std::uint8_t> encode(std::span<const engine::ImageData> samples,
                                     RasterFrameFormat format, double quality) const;

    std::mutex mutex_;
    FinalOutputColorSpace colorSpace_;
    RasterSampleAlpha sampleAlpha_;
};

}  // namespace mirel::render
