#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "Mirel/Engine/ImageData.h"

namespace mirel::canvas {

// Reads a still image shown on a device screen from the project package: the file is opened
// through the safe read (inside the package, no symbolic link on the way, a regular file, size
// capped), its format is taken from its extension, the orientation stored in the file is applied
// and the picture is scaled down while decoding so its longer side is at most `maximumSide`.
// Files whose header gives no size, or whose stored size exceeds the pixel cap, are refused
// without decoding.
namespace ScreenImageReader {

inline constexpr std::uint64_t kMaximumFileBytes = 256ull * 1024 * 1024;
inline constexpr int kDefaultMaximumSide = 4096;
// The largest picture accepted at all (what an import accepts).
inline constexpr std::uint64_t kMaximumSourcePixels = 134217728;

// 8-bit sRGB pixels with straight alpha. Throws SceneAssemblyFailure (screen media) for
// a file that cannot be read or decoded, support::OperationCancelled when `stop` fires.
engine::ImageData read(const std::filesystem::path& file, const std::filesystem::path& packageRoot,
                       std::stop_token stop = {}, int maximumSide = kDefaultMaximumSide);

}  // namespace ScreenImageReader

}  // namespace mirel::canvas
