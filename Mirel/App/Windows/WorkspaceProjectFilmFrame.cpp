/*
 * Reads a snapshot of the project, draws time 0 in an off-screen session, encodes the result as
 * PNG and decodes that into a QImage. The stop token goes to each of the reading, drawing and
 * encoding stages and is also tested between them.
 */
#include "Mirel/App/Windows/WorkspaceProjectFilmFrame.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Raster/RasterFrameEncoder.h"
#include "Mirel/Repository/Opening/LibraryProjectSnapshot.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::app {

WorkspaceProjectThumbnailWriter::FilmFrame renderProjectFilmFrame(
    repository::LibraryProjectSnapshotReading& projects, render::FinalFrameRendering& frames,
    const std::string& projectID, int maximumPixelSize, std::stop_token stop) {
    const repository::LibraryProjectSnapshot snapshot =
        projects.readLibraryProjectSnapshot({projectID, std::nullopt}, stop);
    support::throwIfCancelled(stop);
    const scene::SceneDocument& document = snapshot.project.document;
    const double width = static_cast<double>(std::max<std::int64_t>(1, document.canvas.width));
    const double height = static_cast<double>(std::max<std::int64_t>(1, document.canvas.height));
    // A 1920 x 1080 canvas with a maximum of 720 gets the scale 0.375 and becomes 720 x 405. The
    // cap at 1 keeps a smaller canvas at its own size.
    const double scale = std::min(1.0, maximumPixelSize / std::max(width, height));
    // The lower bound of 1 matters for extreme shapes: 10000 x 1 at 720 would otherwise round to a
    // height of 0.
    const render::OutputSize size{std::max(1.0, std::round(width * scale)),
                                  std::max(1.0, std::round(height * scale))};
    engine::ImageData image;
    {
        // A still drawn now and then leaves the session's buffers free in this worker's
        // allocation arena, where nothing else would use them: once the session is gone (drawn,
        // failed or cancelled) they go back to the system.
        struct ReturnFreedMemory {
            ~ReturnFreedMemory() { malloc_trim(0); }
        } returnFreedMemory;
        // Declared after returnFreedMemory and therefore destroyed before it, so the session's
        // buffers are already free when the memory is trimmed.
        const auto session = frames.makeSession(document, snapshot.contentRoot, size, stop);
        image = session->image(0, true, stop);
    }
    support::throwIfCancelled(stop);
    render::RasterFrameEncoder encoder(render::FinalOutputColorSpace::sRGB);
    const std::vector<std::uint8_t> png = encoder.data(
        std::span<const engine::ImageData>(&image, 1), render::RasterFrameFormat::png, 1, stop);
    // If the bytes do not decode, the picture stays null, which the thumbnail writer takes as no
    // film frame.
    QImage picture;
    picture.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
    // The revision is that of the snapshot drawn, which can differ from the one current when the
    // caller asked.
    return {document.revision, picture};
}

}  // namespace mirel::app
