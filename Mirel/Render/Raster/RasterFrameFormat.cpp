/*
 * Maps the output settings' still and sequence formats onto the frame encoder's formats, and gives
 * those their MIME types and short names. Nothing here keeps state, and the returned views point
 * at string literals, so callers may hold them for as long as they like.
 */
#include "Mirel/Render/Raster/RasterFrameFormat.h"

namespace mirel::render {

RasterFrameFormat rasterFrameFormat(RenderStillImageFormat format) {
    switch (format) {
        case RenderStillImageFormat::jpg:
            return RasterFrameFormat::jpeg;
        case RenderStillImageFormat::png:
            return RasterFrameFormat::png;
        case RenderStillImageFormat::gif:
            return RasterFrameFormat::gif;
        case RenderStillImageFormat::tiff:
            return RasterFrameFormat::tiff;
    }
    return RasterFrameFormat::png;
}

RasterFrameFormat rasterFrameFormat(RenderImageSequenceFormat format) {
    return format == RenderImageSequenceFormat::jpg ? RasterFrameFormat::jpeg
                                                    : RasterFrameFormat::png;
}

std::string_view mimeType(RasterFrameFormat format) {
    switch (format) {
        case RasterFrameFormat::png:
            return "image/png";
        case RasterFrameFormat::jpeg:
            return "image/jpeg";
        case RasterFrameFormat::gif:
            return "image/gif";
        case RasterFrameFormat::tiff:
            return "image/tiff";
    }
    return "image/png";
}

std::string_view containerTypeName(RasterFrameFormat format) {
    // Drops the six characters of "image/", so "image/jpeg" gives "jpeg"; mimeType() must keep
    // that prefix on each result.
    return mimeType(format).substr(std::string_view("image/").size());
}

}  // namespace mirel::render
