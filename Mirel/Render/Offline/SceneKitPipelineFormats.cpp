/*
 * Translates the requested still and sequence formats into the raster format used by the pipeline,
 * without state or failure.
 */
#include "Mirel/Render/Offline/SceneKitPipelineFormats.h"

namespace mirel::render::SceneKitPipelineFormats {

SceneKitOutputRasterFormat rasterFormat(RenderStillImageFormat format) {
    switch (format) {
        case RenderStillImageFormat::jpg:
            return SceneKitOutputRasterFormat::jpeg;
        case RenderStillImageFormat::png:
            return SceneKitOutputRasterFormat::png;
        case RenderStillImageFormat::gif:
            return SceneKitOutputRasterFormat::gif;
        case RenderStillImageFormat::tiff:
            return SceneKitOutputRasterFormat::tiff;
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return SceneKitOutputRasterFormat::png;
}

SceneKitOutputRasterFormat rasterFormat(RenderImageSequenceFormat format) {
    // Only jpg is singled out, so any other sequence format, including one added later, becomes
    // PNG.
    return format == RenderImageSequenceFormat::jpg ? SceneKitOutputRasterFormat::jpeg
                                                    : SceneKitOutputRasterFormat::png;
}

}  // namespace mirel::render::SceneKitPipelineFormats
