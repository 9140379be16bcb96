#pragma once

#include <string_view>

#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// The output colour space and raster formats as the pipeline hands them to its encoders, writers
// and validators. The encoders' own types map one to one onto these in their adapters.
enum class SceneKitOutputColorSpace { sRGB, displayP3 };
enum class SceneKitOutputRasterFormat { png, jpeg, gif, tiff };

namespace SceneKitPipelineFormats {

// The colour space of a canvas's "colorSpace" text: "sRGB" or "Display P3" once white space and
// line breaks around it are trimmed, exactly so. Throws the unsupported-colour-space failure.
SceneKitOutputColorSpace colorSpace(std::string_view canvasColorSpace);
// "unsupported_format", not retryable.
scene::ProjectOperationFailure unsupportedColorSpaceFailure();

SceneKitOutputRasterFormat rasterFormat(RenderStillImageFormat format);
SceneKitOutputRasterFormat rasterFormat(RenderImageSequenceFormat format);

}  // namespace SceneKitPipelineFormats

}  // namespace mirel::render
