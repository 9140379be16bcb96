#pragma once

#include <cstdint>
#include <optional>

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::render {

struct RenderSceneOutputSettings;

// The rough size of an output that the export panel shows; nothing where no useful estimate
// exists (H.264 and HEVC movies, a still without format, an unusable timeline).
namespace RenderOutputSizeEstimator {
std::optional<std::int64_t> estimatedByteCount(RenderOutputKind kind,
                                               const RenderSceneOutputSettings& settings,
                                               double duration, bool hasTransparentBackground);
}

}  // namespace mirel::render
