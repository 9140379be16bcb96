#include "Mirel/Render/Offline/SceneKitPipelineFormats.h"

#include "Mirel/Render/Transactions/RenderExportFailure.h"

namespace mirel::render::SceneKitPipelineFormats {

SceneKitOutputColorSpace colorSpace(std::string_view canvasColorSpace) {
    constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
    const auto first = canvasColorSpace.find_first_not_of(kWhiteSpace);
    const std::string_view trimmed =
        first == std::string_view::npos
            ? std::string_view()
            : canvasColorSpace.substr(first,
                                      canvasColorSpace.find_last_not_of(kWhiteSpace) - first + 1);
    if (trimmed == "sRGB") {
        return SceneKitOutputColorSpace::sRGB;
    }
    if (trimmed == "Display P3") {
        return SceneKitOutputColorSpace::displayP3;
    }
    throw unsupportedColorSpaceFailure();
}

scene::ProjectOperationFailure unsupportedColorSpaceFailure() {
    return RenderExportFailure::make(scene::ProjectOperationFailure::Code::unsupportedFormat,
                                     "workspace.export.unsupportedColorSpace",
                                     "workspace.export.unsupportedColorSpaceAction", false);
}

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
    return SceneKitOutputRasterFormat::png;
}

SceneKitOutputRasterFormat rasterFormat(RenderImageSequenceFormat format) {
    return format == RenderImageSequenceFormat::jpg ? SceneKitOutputRasterFormat::jpeg
                                                    : SceneKitOutputRasterFormat::png;
}

}  // namespace mirel::render::SceneKitPipelineFormats
