/*
 * Keeps a PNG picture of a project on disk in step with its document. A document change restarts a
 * one-shot timer, whose timeout runs captureNow(). That method either sets a flag that brings it
 * back later, or grabs the canvas and starts a background job. The job draws the film frame, falls
 * back to the canvas picture if that fails, and saves through writeThumbnail(), which also removes
 * files of other revisions. The flags are used only outside the job, which works on captured
 * values and reports back through its completion.
 */
#include "Mirel/App/Windows/WorkspaceProjectThumbnailWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTimer>
#include <exception>
#include <system_error>

#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/LowPriorityThread.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"

namespace mirel::app {

namespace {

constexpr std::string_view kThumbnailLogArea = "thumbnails";
// The PNG text entry that records which picture a thumbnail holds, so that the file name the
// catalog reads stays as it is.
constexpr const char* kPictureTextKey = "MirelPicture";
// writeThumbnail() stores this text and hasFilmThumbnail() compares it. Changing it, or the key
// above, makes saved film thumbnails count as not drawn.
constexpr const char* kFilmPictureText = "film";
constexpr const char* kStandInPictureText = "canvas";

// Whether `projectID` can stand in a file name as it is: no separators, no dot-names.
bool isPlainFileNamePart(const std::string& projectID) {
    if (projectID.empty() || projectID.size() > 160 || projectID.front() == '.') {
        return false;
    }
    for (const char character : projectID) {
        // char may be signed. Without the cast, a UTF-8 byte such as 0xC3 would be negative there,
        // fall below 0x20 and make the identifier unusable.
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || character == '/' || character == '\\') {
            return false;
        }
    }
    return true;
}

}  // namespace

WorkspaceProjectThumbnailWriter::WorkspaceProjectThumbnailWriter(
    std::string projectID, std::filesystem::path thumbnailsDirectory,
    workspace::WorkspaceDocumentStore& store, FrameSource source, QObject* parent)
    : QObject(parent),
      projectID_(std::move(projectID)),
      directory_(std::move(thumbnailsDirectory)),
      store_(&store),
      source_(std::move(source)),
      settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMilliseconds);
    connect(settle_, &QTimer::timeout, this, &WorkspaceProjectThumbnailWriter::captureNow);
    // Starting a running timer begins its interval again, so the pause counts from the last change
    // and not from the first.
    connect(&store, &workspace::WorkspaceDocumentStore::documentChanged, settle_,
            qOverload<>(&QTimer::start));
}

WorkspaceProjectThumbnailWriter::~WorkspaceProjectThumbnailWriter() {
    // Asks the job to stop but does not wait for it. The work lambda captures no this and calls
    // only static members, so it needs nothing from this object.
    job_.request_stop();
}

bool WorkspaceProjectThumbnailWriter::isCapturePending() const {
    return settle_->isActive();
}

// Has an effect only after captureNow() found the canvas not settled or without a picture.
void WorkspaceProjectThumbnailWriter::frameDidChange() {
    // After a commit the pause runs first, so that a burst of edits is drawn once.
    if (waitsForSettledFrame_ && !settle_->isActive()) {
        captureNow();
    }
}

void WorkspaceProjectThumbnailWriter::setPlaying(bool playing) {
    if (playing == playing_) {
        return;
    }
    playing_ = playing;
    if (playing) {
        // The pause after an edit, and a drawing on its way, wait for playback to stop.
        if (settle_->isActive()) {
            // The remaining time is not kept: when playback stops, the full pause runs again.
            settle_->stop();
            waitsForPlaybackEnd_ = true;
        }
        if (isWriting_) {
            // A job stopped in time ends without writing. Its completion then calls captureNow(),
            // which during playback only sets waitsForPlaybackEnd_, or draws at once if playback
            // has ended by then. A job past its last stop test still saves its picture.
            job_.request_stop();
            captureAfterWrite_ = true;
        }
        return;
    }
    if (waitsForPlaybackEnd_) {
        waitsForPlaybackEnd_ = false;
        settle_->start();
    }
}

// The tests run in a fixed order, and a capture that cannot go ahead now leaves one flag behind:
// waitsForPlaybackEnd_ for setPlaying(), captureAfterWrite_ for the job's completion, or
// waitsForSettledFrame_ for frameDidChange().
void WorkspaceProjectThumbnailWriter::captureNow() {
    // This method is also called without the timer; a pause still running would lead to a second
    // capture of the same state.
    settle_->stop();
    if (!store_ || (!source_.grab && !source_.renderFilm) || directory_.empty()) {
        return;
    }
    if (playing_) {
        waitsForPlaybackEnd_ = true;
        return;
    }
    if (isWriting_) {
        // One write at a time, so that an older revision never removes a newer one's file.
        captureAfterWrite_ = true;
        return;
    }
    if (source_.isSettled && !source_.isSettled()) {
        waitsForSettledFrame_ = true;
        return;
    }
    QImage frame = source_.grab ? source_.grab() : QImage();
    if (frame.isNull() && !source_.renderFilm) {
        waitsForSettledFrame_ = true;
        return;
    }
    waitsForSettledFrame_ = false;
    if (frame.width() > kMaximumPixelSize || frame.height() > kMaximumPixelSize) {
        frame = frame.scaled(kMaximumPixelSize, kMaximumPixelSize, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    isWriting_ = true;
    // A stop request cannot be taken back, so each job needs a new source; with the old one, a job
    // after a cancelled one would start already stopped.
    job_ = std::stop_source();
    support::runInBackground(
        this,
        [directory = directory_, projectID = projectID_, revision = store_->revision(),
         frame = std::move(frame), renderFilm = source_.renderFilm, stop = job_.get_token()] {
            // The film frame of this revision is already saved: nothing to draw.
            if (renderFilm && hasFilmThumbnail(directory, projectID, revision)) {
                return false;
            }
            FilmFrame film;
            if (renderFilm) {
                // Nobody waits for the picture: its render gives the core to the window thread
                // (a window closing while it draws, the dashboard painting).
                support::runAtLowPriority([&] {
                    try {
                        film = renderFilm(stop);
                    } catch (...) {
                        if (!stop.stop_requested()) {
                            support::logIgnoredFailure(
                                kThumbnailLogArea,
                                "the film frame for the project thumbnail failed",
                                std::current_exception());
                        }
                        film = {};
                    }
                });
            }
            if (stop.stop_requested()) {
                return false;
            }
            Picture picture = Picture::film;
            if (film.image.isNull()) {
                // The canvas's picture stands in for a film frame that could not be drawn.
                film = {revision, frame};
                // With no canvas picture either, the image is still null and writeThumbnail()
                // refuses it.
                picture = Picture::standIn;
            }
            // The film carries the revision its renderer reported, so the file is named after what
            // was drawn even if the document moved on after the capture began.
            return writeThumbnail(directory, projectID, film.revision, film.image, picture);
        },
        [this](support::Outcome<bool> outcome) {
            // Cleared before captureNow(), which would otherwise see a write in progress and only
            // ask for another capture.
            isWriting_ = false;
            if (outcome.succeeded() && outcome.get()) {
                Q_EMIT thumbnailWritten();
            }
            if (captureAfterWrite_) {
                captureAfterWrite_ = false;
                captureNow();
            }
        });
}

// Saves the new file before it removes the others, so a failed encoding or write leaves the
// previous thumbnails in place.
bool WorkspaceProjectThumbnailWriter::writeThumbnail(const std::filesystem::path& directory,
                                                     const std::string& projectID,
                                                     std::int64_t revision, const QImage& frame,
                                                     Picture picture) {
    if (!isPlainFileNamePart(projectID) || frame.isNull() || revision < 0) {
        return false;
    }
    QImage scaled = frame;
    if (scaled.width() > kMaximumPixelSize || scaled.height() > kMaximumPixelSize) {
        scaled = scaled.scaled(kMaximumPixelSize, kMaximumPixelSize, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter encoder(&buffer, "PNG");
    encoder.setText(
        QString::fromLatin1(kPictureTextKey),
        QString::fromLatin1(picture == Picture::film ? kFilmPictureText : kStandInPictureText));
    if (!encoder.write(scaled)) {
        support::log(support::LogLevel::warning, kThumbnailLogArea,
                     "the project thumbnail could not be encoded");
        return false;
    }
    const std::string fileName =
        dashboard::FileDashboardProjectCatalog::thumbnailFileName(projectID, revision);
    try {
        // The error is not tested here: if the directory is still missing, the write below cannot
        // succeed.
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        support::writeFileAtomically(directory / fileName,
                                     std::string_view(bytes.constData(), bytes.size()), 0600);
    } catch (...) {
        support::logIgnoredFailure(kThumbnailLogArea, "the project thumbnail was not saved",
                                   std::current_exception());
        return false;
    }
    // The catalog reads only the current revision's file: the others are left-overs.
    const std::string prefix = projectID + "-r";
    const std::string suffix = "-p720.png";
    std::error_code error;
    // The error_code forms do not throw. A failed listing just ends the clean-up, and the result
    // stays true because the new file is already saved.
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The length test comes first: it ensures at least one character between prefix and
        // suffix, so the two cannot overlap and the lengths below do not wrap around.
        if (name == fileName || name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        // Only "<project>-r<digits>-p720.png", so that another project whose identifier begins
        // with this one's keeps its files.
        const std::string middle =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // For project "a", the file "a-r12-p720.png" leaves "12" and is removed, while
        // "a-r1-r12-p720.png" of project "a-r1" leaves "1-r12" and is kept.
        if (middle.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A file that cannot be removed is passed over; the next successful write tries it again.
        std::error_code removal;
        std::filesystem::remove(entry->path(), removal);
    }
    return true;
}

bool WorkspaceProjectThumbnailWriter::hasFilmThumbnail(const std::filesystem::path& directory,
                                                       const std::string& projectID,
                                                       std::int64_t revision) {
    if (!isPlainFileNamePart(projectID) || revision < 0) {
        return false;
    }
    const std::filesystem::path file =
        directory / dashboard::FileDashboardProjectCatalog::thumbnailFileName(projectID, revision);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    // A picture that no longer decodes is drawn again.
    QImageReader reader(QString::fromStdString(file.string()), "PNG");
    return reader.canRead() &&
           reader.text(QString::fromLatin1(kPictureTextKey)) == QLatin1String(kFilmPictureText) &&
           !reader.read().isNull();
}

}  // namespace mirel::app
