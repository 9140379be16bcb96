/*
 * Turns a still or sequence output format into a SceneKit frame format, which mimeType() and
 * containerTypeName() then put into words. The functions keep no state, and their views refer to
 * string literals that live as long as the program.
 */
#include "Mirel/Render/Raster/SceneKitRasterFrameFormat.h"

namespace mirel::render {

SceneKitRasterFrameFormat sceneKitRasterFrameFormat(RenderStillImageFormat format) {
    switch (format) {
        case RenderStillImageFormat::jpg:
            return SceneKitRasterFrameFormat::jpeg;
        case RenderStillImageFormat::png:
            return SceneKitRasterFrameFormat::png;
        case RenderStillImageFormat::gif:
            return SceneKitRasterFrameFormat::gif;
        case RenderStillImageFormat::tiff:
            return SceneKitRasterFrameFormat::tiff;
    }
    // A value that no case names ends up as png, the same fallback mimeType() uses.
    return SceneKitRasterFrameFormat::png;
}

SceneKitRasterFrameFormat sceneKitRasterFrameFormat(RenderImageSequenceFormat format) {
    // Only jpg is told apart; any other sequence format becomes png.
    return format == RenderImageSequenceFormat::jpg ? SceneKitRasterFrameFormat::jpeg
                                                    : SceneKitRasterFrameFormat::png;
}

std::string_view mimeType(SceneKitRasterFrameFormat format) {
    switch (format) {
        case SceneKitRasterFrameFormat::png:
            return "image/png";
        case SceneKitRasterFrameFormat::jpeg:
            return "image/jpeg";
        case SceneKitRasterFrameFormat::gif:
            return "image/gif";
        case SceneKitRasterFrameFormat::tiff:
            return "image/tiff";
    }
    return "image/png";
}

std::string_view containerTypeName(SceneKitRasterFrameFormat format) {
    return mimeType(format).substr(std::string_view("image/").size());
}

}  // namespace mirel::render
