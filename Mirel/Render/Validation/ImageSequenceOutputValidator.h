#pragma once

#include <filesystem>
#include <stop_token>
#include <string_view>

#include "Mirel/Render/Offline/AnimationFramePlan.h"
#include "Mirel/Render/Offline/OutputValidating.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

// Checks a staged image-sequence folder: exactly the plan's frame count of visible entries,
// named "frame-" + the index from 0 zero-padded to `digits` + "." + `fileExtension`, each a
// regular non-empty file (not a symbolic link); the first and last frames decode as one image
// of the format at the plan's size. Frames in between are checked by name, kind and size only,
// however long the sequence. Hidden entries (names beginning with ".") are ignored. Any defect
// throws the frame-encoding integrity failure; a cancellation throws OperationCancelled (checked
// before every 128th frame).
namespace ImageSequenceOutputValidator {
void validateArtifact(const std::filesystem::path& directory, const AnimationFramePlan& plan,
                      RasterFrameFormat format, int digits, std::string_view fileExtension,
                      std::stop_token stop);
scene::ProjectOperationFailure failure();
}  // namespace ImageSequenceOutputValidator

}  // namespace mirel::render
