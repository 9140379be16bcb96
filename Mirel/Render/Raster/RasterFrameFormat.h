#pragma once

#include <string_view>

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::render {

// The raster formats the frame encoder writes.
enum class RasterFrameFormat { png, jpeg, gif, tiff };

// The one-to-one mapping from a still format of the output settings.
RasterFrameFormat rasterFrameFormat(RenderStillImageFormat format);
RasterFrameFormat rasterFrameFormat(RenderImageSequenceFormat format);

// "image/png", "image/jpeg", "image/gif", "image/tiff".
std::string_view mimeType(RasterFrameFormat format);
// The container type's short name as image readers and writers report it: "png", "jpeg", "gif",
// "tiff".
std::string_view containerTypeName(RasterFrameFormat format);

}  // namespace mirel::render
