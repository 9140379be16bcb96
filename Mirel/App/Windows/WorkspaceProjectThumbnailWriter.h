#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

class QTimer;

namespace mirel::workspace {
class WorkspaceDocumentStore;
}

namespace mirel::app {

// Keeps the dashboard's picture of an open project current. Once the canvas first shows the
// opened project settled, and a moment after each committed document, the film's first frame
// (rendered off screen, without the canvas's gizmo and selection, whatever time the playhead
// shows) is saved, or the canvas's frame when there is no film renderer or it fails, at most 720
// pixels on its longer side, as the thumbnail of that document's revision (the file name the
// recent-project catalog looks for, in the library's thumbnails folder); the project's thumbnails
// of other revisions are removed. A frame is taken only while the canvas is settled (models,
// screens, labels and backgrounds loaded, no frame on its way): until then the capture waits for
// the canvas's next frame, so a picture with black screens or missing labels is never saved, and
// one an earlier run left is replaced when the project opens. A revision whose film frame is
// already saved (the file records which kind of picture it holds) is not drawn again. Nothing is
// drawn while the project plays: a capture asked for meanwhile, or one cut short by playback,
// waits until playback stops and the settle pause has passed, so that the offline render never
// competes with playback. Main thread; the file is written on a worker.
class WorkspaceProjectThumbnailWriter final : public QObject {
    Q_OBJECT
public:
    // The film's frame of one committed revision.
    struct FilmFrame {
        std::int64_t revision = -1;
        QImage image;
    };
    struct FrameSource {
        // The canvas's current frame; a null image when there is nothing to show.
        std::function<QImage()> grab;
        // Whether that frame shows the project as it is; absent: always.
        std::function<bool()> isSettled;
        // The film's first frame of the project as committed, at most kMaximumPixelSize on its
        // longer side; run on a worker, blocking; throws or gives a null image when it cannot.
        std::function<FilmFrame(std::stop_token)> renderFilm;
    };

    WorkspaceProjectThumbnailWriter(std::string projectID,
                                    std::filesystem::path thumbnailsDirectory,
                                    workspace::WorkspaceDocumentStore& store, FrameSource source,
                                    QObject* parent = nullptr);
    // Asks a film frame still rendering to stop.
    ~WorkspaceProjectThumbnailWriter() override;

    // Saves the thumbnail of the current revision now, or as soon as the canvas is settled (also
    // what the pause after a change ends in).
    void captureNow();
    bool isCapturePending() const;
    // The canvas drew a frame: a capture waiting for a settled canvas tries again.
    void frameDidChange();
    bool isWaitingForSettledFrame() const { return waitsForSettledFrame_; }
    // The project started or stopped playing. A capture that playback holds back is drawn after
    // the settle pause once it stops.
    void setPlaying(bool playing);
    bool isWaitingForPlaybackToStop() const { return waitsForPlaybackEnd_; }
    // A drawing or a write is on its way.
    bool isWriting() const { return isWriting_; }

    // What a saved thumbnail holds: the film's first frame, or the canvas's picture standing in
    // for it.
    enum class Picture { film, standIn };

    // Writes `frame`, scaled down, as the thumbnail of `revision`, recording in the file which
    // `picture` it is, and removes the project's thumbnails of other revisions. Failures are
    // logged and leave the old files; a project identifier that is not a plain file-name part
    // writes nothing. Whether the picture was written. Blocking.
    static bool writeThumbnail(const std::filesystem::path& directory, const std::string& projectID,
                               std::int64_t revision, const QImage& frame,
                               Picture picture = Picture::standIn);
    // Whether the thumbnail of `revision` exists and holds the film's frame (a file of an older
    // run, which records nothing, counts as a stand-in). Reads only the file's header. Blocking.
    static bool hasFilmThumbnail(const std::filesystem::path& directory,
                                 const std::string& projectID, std::int64_t revision);

    static constexpr int kMaximumPixelSize = 720;
    // The pause after a commit, so that a burst of edits is drawn once.
    static constexpr int kSettleMilliseconds = 1200;

Q_SIGNALS:
    // A thumbnail file was written (pictures of it held in memory are out of date); never sent
    // for a capture that wrote nothing.
    void thumbnailWritten();

private:
    std::string projectID_;
    std::filesystem::path directory_;
    QPointer<workspace::WorkspaceDocumentStore> store_;
    FrameSource source_;
    // The first settled frame of this run is saved, as is one that a capture waited for.
    bool waitsForSettledFrame_ = true;
    QTimer* settle_ = nullptr;
    bool isWriting_ = false;
    bool captureAfterWrite_ = false;
    bool playing_ = false;
    // A capture held back until playback stops.
    bool waitsForPlaybackEnd_ = false;
    // Stops the write on its way (the window closing, or playback starting).
    std::stop_source job_;
};

}  // namespace mirel::app
