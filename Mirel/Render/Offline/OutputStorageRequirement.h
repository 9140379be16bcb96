#pragma once

#include <cstdint>
#include <optional>

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::render {

struct RenderSceneOutputSettings;

// The free space an output needs on its destination volume, estimated before it is rendered.
namespace OutputStorageRequirement {

// Bytes, or nothing when the kind and settings give no estimate (no still format, no frame
// count, or a product that is not finite or reaches 2^63).
std::optional<std::int64_t> byteCount(RenderOutputKind kind,
                                      const RenderSceneOutputSettings& settings, double duration);

}  // namespace OutputStorageRequirement

}  // namespace mirel::render
