#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"

namespace mirel::render {

struct RenderSceneOutputSettings;

// Measures what one frame costs in a ProRes 4444 movie of the movie encoder: ProRes codes every
// frame on its own, so the bytes of one typical frame, per pixel, predict a whole movie of a
// scene far better than a fixed factor (real frames range from well under 0.1 to over 1 byte
// per pixel by content). Runs off the main thread; writes its one-frame movie in a private
// temporary folder of its own and removes both.
namespace ProResFrameSizeSampler {

// Encoded bytes per pixel of `frame` (8-bit sRGB RGBA, premultiplied, rows from the top) as a
// frame of a ProRes 4444 movie with `settings`; nothing when the frame is empty or the encoder
// fails. Throws support::OperationCancelled when `stop` is requested.
std::optional<double> bytesPerPixel(const engine::ImageData& frame,
                                    FinalOutputColorSpace colorSpace,
                                    const RenderSceneOutputSettings& settings,
                                    bool hasTransparentBackground, std::stop_token stop = {});

// The same for a still image file (PNG, as the preview stills are written).
std::optional<double> bytesPerPixel(const std::filesystem::path& still,
                                    FinalOutputColorSpace colorSpace,
                                    const RenderSceneOutputSettings& settings,
                                    bool hasTransparentBackground, std::stop_token stop = {});

}  // namespace ProResFrameSizeSampler

}  // namespace mirel::render
