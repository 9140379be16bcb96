#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Engine/ImageData.h"

namespace mirel::scene {
struct SceneBackgroundColor;
struct SceneBackgroundMediaPresentation;
}  // namespace mirel::scene

namespace mirel::canvas {

struct WorkspaceSceneBackgroundSourceImage;

// Where a picture lies in a raster, as fractions of the raster's width and height from its top
// left corner (a picture that fills a raster of another shape reaches past it).
struct WorkspaceSceneMediaPlacement {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;

    friend bool operator==(const WorkspaceSceneMediaPlacement&,
                           const WorkspaceSceneMediaPlacement&) = default;
};

// Where a decoded picture shown as it is lies, and whether the background colour shows beside it.
struct WorkspaceSceneDecodedMediaPlacement {
    WorkspaceSceneMediaPlacement placement;
    bool onBackground = false;

    friend bool operator==(const WorkspaceSceneDecodedMediaPlacement&,
                           const WorkspaceSceneDecodedMediaPlacement&) = default;
};

// Places a picture into a raster as a media presentation asks: Gaussian blur (radius in pixels of
// the file the picture came from), saturation, fit / fill / stretch, the presentation's scale,
// centred horizontally, placed vertically by the scroll progress when taller than the raster,
// over a solid background colour. The live canvas, the environment resolver and offline
// rendering all compose through this one operation.
class WorkspaceSceneBackgroundMediaRenderer {
public:
    WorkspaceSceneBackgroundMediaRenderer() = delete;

    // Rasters with a side above this are refused.
    static constexpr int kMaximumSide = 16'384;

    // RGBA with straight alpha, rows from the top, of the raster size rounded to whole pixels:
    // 8-bit sRGB when every value lies within 0...1, otherwise half floats in linear sRGB
    // primaries (values leaving 0...1). Nothing when `stop` is requested at one
    // of its check points, the source is empty, or the raster is smaller than 1 x 1.
    // A progress of 0 shows the top of a tall picture, 1 its bottom; values are clamped, and an
    // absent or non-finite progress centres it.
    static std::optional<engine::ImageData> image(
        const WorkspaceSceneBackgroundSourceImage& source,
        const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress, std::stop_token stop = {});

    // The same for a 2D engine image shown upright, as composing fromImageData() of it gives: a
    // picture much larger than its drawn size is reduced straight from its own pixels, and one
    // drawn near its size unfiltered has only the rows it samples converted, so a large video
    // frame is converted whole only to be blurred or saturated at its own size. `pixelScale` is
    // the picture's WorkspaceSceneBackgroundSourceImage::pixelScale (1 for a video frame).
    static std::optional<engine::ImageData> image(
        const engine::ImageData& frame, const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress, std::stop_token stop = {},
        double pixelScale = 1);

    // Where a picture `pictureWidth` x `pictureHeight` lies when composing it would only resample
    // it and lay it on the background colour: no blur and no saturation change, whether it
    // covers the raster or leaves bars (what lies outside it shows the background colour).
    // Sampling an opaque picture itself there with bilinear filtering and clamped edges, over
    // the background colour and showing that colour outside it, shows what the composed raster
    // shows, so a video frame can go to a texture as it is (see decodedPlacement()). Nothing when
    // the composition does more, draws no picture, or for a raster image() refuses.
    static std::optional<WorkspaceSceneMediaPlacement> placement(
        int pictureWidth, int pictureHeight,
        const scene::SceneBackgroundMediaPresentation& presentation, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress);
    // Whether a picture at `placement` is drawn on every pixel of a raster of `rasterSize` (the
    // composition draws it on the pixels whose centres lie within it), so no background shows.
    static bool coversRaster(const WorkspaceSceneMediaPlacement& placement,
                             WorkspaceSceneSize rasterSize);
    // Where a decoded picture goes to a texture as it is instead of composed: placement() of an
    // opaque picture, `onBackground` when it leaves part of the raster to the background colour
    // (which then lies beneath it). Nothing for a picture with alpha: a texture filters its
    // straight colours, so the colour its clear pixels hold would fringe its edges, where the
    // composition weighs colours by their coverage.
    static std::optional<WorkspaceSceneDecodedMediaPlacement> decodedPlacement(
        int pictureWidth, int pictureHeight, bool opaque,
        const scene::SceneBackgroundMediaPresentation& presentation, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress);
    // placement() of an opaque picture that covers the raster: composing it would only resample
    // it, so it goes to a texture as it is with nothing beneath.
    static std::optional<WorkspaceSceneMediaPlacement> directPlacement(
        int pictureWidth, int pictureHeight,
        const scene::SceneBackgroundMediaPresentation& presentation, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress);

    // A separable approximation of a Gaussian blur of standard deviation `radius` (three box
    // passes), edges extended outwards. Exposed for tests and for callers that blur alone.
    static void blur(WorkspaceSceneBackgroundSourceImage& image, double radius);
};

}  // namespace mirel::canvas
