#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "Mirel/Render/Raster/RasterFrameFormat.h"
#include "Mirel/Support/FileDescriptor.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render::OutputValidationSupport {

// The failure a validator throws for any defect: "resource_integrity_failed", the text of
// `messageKey`, the retry action, retryable, project unchanged.
scene::ProjectOperationFailure integrityFailure(std::string_view messageKey);

// Runs `steps` as a validator's public entry point does: a ProjectOperationFailure passes
// unchanged, a cancellation passes as a fresh OperationCancelled, and any other error becomes
// `failure`.
void runValidation(const std::function<void()>& steps,
                   const std::function<scene::ProjectOperationFailure()>& failure);

// Opens the entry for reading without following a symbolic link; answers the open descriptor
// when it is a regular file of at least one byte, else an empty descriptor. Its size goes to
// `size` when given.
support::FileDescriptor openNonEmptyRegularFile(const std::filesystem::path& file,
                                                std::int64_t* size = nullptr);

// Decodes the raster image in the open file: true when the file holds exactly one image of
// `format`'s container type whose pixel size is `width` × `height`. A file claiming a larger
// size is refused before its pixels are decoded.
bool holdsOneImage(int descriptor, RasterFrameFormat format, std::int64_t width,
                   std::int64_t height);

}  // namespace mirel::render::OutputValidationSupport
