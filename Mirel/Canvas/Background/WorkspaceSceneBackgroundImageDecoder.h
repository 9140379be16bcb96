#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"

namespace mirel::canvas {

// Decodes a user's picture (a background image, an environment image, a screen image) from a
// project package for composition. The file is read through the safe read: it must lie inside
// the package, be reached without symbolic links and be a regular file. Decoding is capped in
// pixels: a larger picture is reduced while it is decoded (JPEG decodes straight to the smaller
// size; formats that cannot do that are decoded whole only up to a hard limit and then reduced),
// so a huge or hostile file cannot exhaust memory. The picture's orientation tag is applied.
class WorkspaceSceneBackgroundImageDecoder {
public:
    WorkspaceSceneBackgroundImageDecoder() = delete;

    struct Limits {
        // The accepted media file size (the background asset validator's limit for images).
        std::uint64_t maximumFileBytes = 536'870'912;
        // Pixels of the decoded picture (2^23, more than a 3840 x 2160 frame); larger pictures
        // are reduced to fit. Composition holds four floats per pixel, so this bounds a picture
        // at 128 MiB.
        std::int64_t maximumPixelCount = 8'388'608;
        // Pixels a format that cannot reduce while decoding may be decoded at before reduction;
        // larger pictures in such formats are refused.
        std::int64_t maximumFullDecodePixelCount = 67'108'864;
        // A longer side above this is reduced too (the quick previews ask for 256).
        std::optional<int> maximumLongEdge;
    };

    // A decoded picture before its conversion for composition: 8-bit sRGB with straight alpha,
    // and how many of its pixels span one pixel of the file (below 1 when it was reduced).
    struct Pixels {
        engine::ImageData image;
        double pixelScale = 1;
    };

    // The decoded pixels, or nothing when the file is refused by the safe read, is not a picture
    // Qt can decode, or cannot be decoded within the limits. Throws support::OperationCancelled
    // when `stop` is requested before or after decoding.
    static std::optional<Pixels> decodePixels(const std::filesystem::path& file,
                                              const std::filesystem::path& packageRoot,
                                              std::stop_token stop, const Limits& limits);

    // The same picture converted for composition (fromImageData() of its pixels).
    static std::optional<WorkspaceSceneBackgroundSourceImage> decode(
        const std::filesystem::path& file, const std::filesystem::path& packageRoot,
        std::stop_token stop, const Limits& limits);
    static std::optional<WorkspaceSceneBackgroundSourceImage> decode(
        const std::filesystem::path& file, const std::filesystem::path& packageRoot,
        std::stop_token stop = {});
};

}  // namespace mirel::canvas
