#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QTimer;

namespace mirel::workspace {
class WorkspaceDocumentStore;
}

namespace mirel::app {

// Keeps the dashboard's picture of an open project current. A moment after each committed
// document, the canvas's frame is saved, at most 720 pixels on its longer side, as the thumbnail
// of that document's revision (the file name the recent-project catalog looks for, in the
// library's thumbnails folder); the project's thumbnails of other revisions are removed. Without
// it a project kept the picture of its template after every edit. Main thread; the file is
// written on a worker.
class WorkspaceProjectThumbnailWriter final : public QObject {
    Q_OBJECT
public:
    // Draws the canvas's current frame; a null image when there is nothing to show.
    using FrameGrabber = std::function<QImage()>;

    WorkspaceProjectThumbnailWriter(std::string projectID,
                                    std::filesystem::path thumbnailsDirectory,
                                    workspace::WorkspaceDocumentStore& store, FrameGrabber grab,
                                    QObject* parent = nullptr);

    // Saves the thumbnail of the current revision now (also what the pause after a change ends
    // in).
    void captureNow();
    bool isCapturePending() const;

    // Writes `frame`, scaled down, as the thumbnail of `revision` and removes the project's
    // thumbnails of other revisions. Failures are logged and leave the old files; a project
    // identifier that is not a plain file-name part writes nothing. Blocking.
    static void writeThumbnail(const std::filesystem::path& directory, const std::string& projectID,
                               std::int64_t revision, const QImage& frame);

    static constexpr int kMaximumPixelSize = 720;
    // The pause after a commit, so that a burst of edits is drawn once.
    static constexpr int kSettleMilliseconds = 1200;

private:
    std::string projectID_;
    std::filesystem::path directory_;
    QPointer<workspace::WorkspaceDocumentStore> store_;
    FrameGrabber grab_;
    QTimer* settle_ = nullptr;
    bool isWriting_ = false;
    bool captureAfterWrite_ = false;
};

}  // namespace mirel::app
