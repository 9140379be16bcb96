#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>

#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

// Checks a staged still before it is committed: a regular, non-empty file (not a symbolic link)
// holding exactly one image of the requested format and pixel size. Any defect throws the
// frame-encoding integrity failure; a cancellation throws OperationCancelled.
namespace StillImageOutputValidator {
void validate(const std::filesystem::path& file, RasterFrameFormat format, std::int64_t width,
              std::int64_t height, std::stop_token stop);
scene::ProjectOperationFailure failure();
}  // namespace StillImageOutputValidator

}  // namespace mirel::render
