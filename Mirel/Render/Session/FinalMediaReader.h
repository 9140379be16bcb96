#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "Mirel/Repository/MediaImport/PackageMediaFileHandle.h"

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Session/FinalMediaLocation.h"

class QImage;

namespace mirel::render {

// Reads a project's still image for offline rendering: opened through the package's safe handle
// (inside the package, no symbolic links, a regular file), with the orientation stored in the
// file applied, and decoded at most at `kMaximumPixels` pixels: a larger picture is scaled down
// while it is decoded, keeping its proportions, so that a huge or hostile file cannot exhaust
// memory.
namespace FinalMediaReader {
// 8192 x 4096: more than any background raster or screen composition needs.
inline constexpr std::int64_t kMaximumPixels = 8192LL * 4096LL;
// The file opened beneath its content root without following symbolic links, as a regular file;
// none otherwise. Video decoders and environment loaders open project media through this too.
std::optional<repository::PackageMediaFileHandle> openMediaFile(const FinalMediaLocation& location);
// Straight-alpha RGBA in sRGB; none for a file that cannot be opened safely or decoded, or when
// `stop` was requested before reading.
std::optional<engine::ImageData> readImage(const FinalMediaLocation& location, std::stop_token stop,
                                           std::int64_t maximumPixels = kMaximumPixels);
// A decoded picture as 8-bit sRGB RGBA image data, its alpha straight or premultiplied.
engine::ImageData imageData(const QImage& image, bool premultiplied);
}  // namespace FinalMediaReader

}  // namespace mirel::render
