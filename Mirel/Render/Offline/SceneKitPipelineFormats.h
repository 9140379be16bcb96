#pragma once

#include "Mirel/Render/Output/RenderOutputFormats.h"

namespace mirel::render {

// The raster formats as the pipeline hands them to its encoders, writers and validators. The
// encoders' own types map one to one onto these in their adapters.
enum class SceneKitOutputRasterFormat { png, jpeg, gif, tiff };

namespace SceneKitPipelineFormats {

SceneKitOutputRasterFormat rasterFormat(RenderStillImageFormat format);
SceneKitOutputRasterFormat rasterFormat(RenderImageSequenceFormat format);

}  // namespace SceneKitPipelineFormats

}  // namespace mirel::render
