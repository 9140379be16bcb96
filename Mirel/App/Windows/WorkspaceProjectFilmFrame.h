#pragma once

#include <stop_token>
#include <string>

#include "Mirel/App/Windows/WorkspaceProjectThumbnailWriter.h"

namespace mirel::repository {
class LibraryProjectSnapshotReading;
}
namespace mirel::render {
class FinalFrameRendering;
}

namespace mirel::app {

// The first frame of a library project's film as its export draws it: a snapshot of the project
// as committed, rendered off screen at time 0 with antialiasing, its canvas scaled to at most
// `maximumPixelSize` on its longer side, in sRGB (a transparent background stays transparent).
// Blocking; throws the snapshot's, the renderer's or the encoder's failure, or
// support::OperationCancelled.
WorkspaceProjectThumbnailWriter::FilmFrame renderProjectFilmFrame(
    repository::LibraryProjectSnapshotReading& projects, render::FinalFrameRendering& frames,
    const std::string& projectID, int maximumPixelSize, std::stop_token stop);

}  // namespace mirel::app
