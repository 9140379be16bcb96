#include "Mirel/App/Windows/WorkspaceProjectThumbnailWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "App/AppTestSupport.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "TestSupport/TestSupport.h"

namespace mirel::app {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
    std::ofstream(path) << "old";
}

// A canvas frame of one colour.
QImage filledFrame(Qt::GlobalColor colour) {
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

QColor colourAt(const fs::path& file) {
    const QImage image(QString::fromStdString(file.string()));
    return image.isNull() ? QColor() : image.pixelColor(1, 1);
}

scene::SceneDocument document(std::int64_t revision) {
    scene::SceneDocument made;
    made.projectID = "project_alpha";
    made.revision = revision;
    return made;
}

TEST(WorkspaceProjectThumbnailWriterTest, WritesTheRevisionsPictureAndDropsOlderOnes) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    fs::create_directories(folder);
    touch(folder / "project_alpha-r2-p720.png");
    // Another project, whose identifier begins with this one's, keeps its picture.
    touch(folder / "project_alpha-r2x-p720.png");
    touch(folder / "project_alpha_b-r2-p720.png");

    QImage frame(1600, 900, QImage::Format_RGB32);
    frame.fill(Qt::red);
    WorkspaceProjectThumbnailWriter::writeThumbnail(folder, "project_alpha", 3, frame);

    const QImage written(QString::fromStdString((folder / "project_alpha-r3-p720.png").string()));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(720, 405));
    EXPECT_EQ(written.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_FALSE(fs::exists(folder / "project_alpha-r2-p720.png"));
    EXPECT_TRUE(fs::exists(folder / "project_alpha-r2x-p720.png"));
    EXPECT_TRUE(fs::exists(folder / "project_alpha_b-r2-p720.png"));

    // Nothing for an identifier that would leave the folder, an empty frame or no revision.
    WorkspaceProjectThumbnailWriter::writeThumbnail(folder, "../escape", 1, frame);
    WorkspaceProjectThumbnailWriter::writeThumbnail(folder, "project_alpha", 4, QImage());
    EXPECT_FALSE(fs::exists(temporary.path() / "escape-r1-p720.png"));
    EXPECT_FALSE(fs::exists(folder / "project_alpha-r4-p720.png"));
    EXPECT_TRUE(fs::exists(folder / "project_alpha-r3-p720.png"));
}

TEST(WorkspaceProjectThumbnailWriterTest, ACommittedDocumentIsDrawnOnceItSettles) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    workspace::WorkspaceDocumentStore store(document(1));
    int grabs = 0;
    WorkspaceProjectThumbnailWriter writer("project_alpha", folder, store,
                                           {[&grabs] {
                                                ++grabs;
                                                return filledFrame(Qt::blue);
                                            },
                                            {},
                                            {}});
    EXPECT_FALSE(writer.isCapturePending());
    store.setDocument(document(2));
    store.setDocument(document(3));
    EXPECT_TRUE(writer.isCapturePending());
    EXPECT_EQ(grabs, 0);
    ASSERT_TRUE(
        testing::waitUntil([&] { return fs::exists(folder / "project_alpha-r3-p720.png"); }));
    EXPECT_EQ(grabs, 1);
    EXPECT_FALSE(fs::exists(folder / "project_alpha-r2-p720.png"));
}

// The canvas's picture is taken only once it shows the project settled: a frame drawn while
// screens or labels still load is never saved. The first settled frame of a run is saved without
// an edit, replacing what an earlier run left.
TEST(WorkspaceProjectThumbnailWriterTest, OnlyASettledCanvasIsSavedAndTheOpenedProjectIsDrawn) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    fs::create_directories(folder);
    touch(folder / "project_alpha-r4-p720.png");  // a stale picture of an earlier run
    workspace::WorkspaceDocumentStore store(document(4));
    bool settled = false;
    int grabs = 0;
    WorkspaceProjectThumbnailWriter writer("project_alpha", folder, store,
                                           {[&grabs] {
                                                ++grabs;
                                                return filledFrame(Qt::green);
                                            },
                                            [&settled] { return settled; },
                                            {}});
    const auto written = [&](std::int64_t revision) {
        const QImage image(QString::fromStdString(
            (folder / ("project_alpha-r" + std::to_string(revision) + "-p720.png")).string()));
        return !image.isNull() && image.pixelColor(1, 1) == QColor(Qt::green);
    };
    // Frames of a canvas still loading are not taken.
    writer.frameDidChange();
    EXPECT_EQ(grabs, 0);
    EXPECT_TRUE(writer.isWaitingForSettledFrame());
    settled = true;
    writer.frameDidChange();
    ASSERT_TRUE(testing::waitUntil([&] { return written(4); }));
    EXPECT_EQ(grabs, 1);
    EXPECT_FALSE(writer.isWaitingForSettledFrame());
    // Later frames of the same revision are not saved again.
    writer.frameDidChange();
    EXPECT_EQ(grabs, 1);

    // A commit whose pause ends while the new media still loads waits for the settled frame.
    settled = false;
    store.setDocument(document(5));
    ASSERT_TRUE(testing::waitUntil([&] { return writer.isWaitingForSettledFrame(); }));
    EXPECT_FALSE(writer.isCapturePending());
    EXPECT_EQ(grabs, 1);
    settled = true;
    writer.frameDidChange();
    ASSERT_TRUE(testing::waitUntil([&] { return written(5); }));
    // The older picture goes after the new one is in place, on the writer's thread.
    EXPECT_TRUE(
        testing::waitUntil([&] { return !fs::exists(folder / "project_alpha-r4-p720.png"); }));
}

// With a film renderer the card shows the film's first frame of the committed revision, not the
// canvas (whose picture carries the editor's gizmo and the playhead's moment); the canvas's
// picture stands in only when the film frame cannot be drawn, and is replaced once it can.
TEST(WorkspaceProjectThumbnailWriterTest, TheFilmsFirstFrameIsSavedAndTheCanvasOnlyStandsIn) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    workspace::WorkspaceDocumentStore store(document(6));
    bool filmFails = false;
    WorkspaceProjectThumbnailWriter writer(
        "project_alpha", folder, store,
        {[] { return filledFrame(Qt::green); },
         {},
         [&](std::stop_token) {
             if (filmFails) {
                 throw std::runtime_error("no renderer");
             }
             // The snapshot's revision names the file, as the film is of the committed project.
             QImage film(1600, 900, QImage::Format_RGB32);
             film.fill(Qt::magenta);
             return WorkspaceProjectThumbnailWriter::FilmFrame{store.revision(), film};
         }});
    const auto colourOf = [&](std::int64_t revision) -> std::optional<QColor> {
        const QImage image(QString::fromStdString(
            (folder / ("project_alpha-r" + std::to_string(revision) + "-p720.png")).string()));
        if (image.isNull()) {
            return std::nullopt;
        }
        EXPECT_LE(std::max(image.width(), image.height()),
                  WorkspaceProjectThumbnailWriter::kMaximumPixelSize);
        return image.pixelColor(1, 1);
    };
    writer.captureNow();
    ASSERT_TRUE(testing::waitUntil([&] { return colourOf(6).has_value(); }));
    EXPECT_EQ(colourOf(6), QColor(Qt::magenta));
    EXPECT_TRUE(WorkspaceProjectThumbnailWriter::hasFilmThumbnail(folder, "project_alpha", 6));

    filmFails = true;
    store.setDocument(document(7));
    writer.captureNow();
    ASSERT_TRUE(testing::waitUntil([&] { return colourOf(7).has_value(); }));
    EXPECT_EQ(colourOf(7), QColor(Qt::green));

    // The canvas's stand-in is drawn again, as the film, once the film can be drawn.
    EXPECT_FALSE(WorkspaceProjectThumbnailWriter::hasFilmThumbnail(folder, "project_alpha", 7));
    filmFails = false;
    ASSERT_TRUE(testing::waitUntil([&] { return !writer.isWriting(); }));
    writer.captureNow();
    ASSERT_TRUE(testing::waitUntil([&] { return colourOf(7) == QColor(Qt::magenta); }));
}

// The film's render gives the core to the window thread: it runs below the window thread's
// priority, and the picture it draws is still saved.
TEST(WorkspaceProjectThumbnailWriterTest, TheFilmIsDrawnBelowTheWindowThreadsPriority) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    workspace::WorkspaceDocumentStore store(document(3));
    const int windowThreadNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::atomic<int> renderNice = windowThreadNice;
    WorkspaceProjectThumbnailWriter writer(
        "project_alpha", folder, store,
        {[] { return filledFrame(Qt::green); },
         {},
         [&](std::stop_token) {
             renderNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
             QImage film(160, 90, QImage::Format_RGB32);
             film.fill(Qt::magenta);
             return WorkspaceProjectThumbnailWriter::FilmFrame{3, film};
         }});
    writer.captureNow();
    ASSERT_TRUE(testing::waitUntil([&] { return !writer.isWriting(); }));
    EXPECT_GT(renderNice.load(), windowThreadNice);
    EXPECT_EQ(colourAt(folder / "project_alpha-r3-p720.png"), QColor(Qt::magenta));
}

// A window that goes (or the application that quits) while its film renders stops the render
// on its thread, and the picture of the closed project's revision is not written afterwards.
TEST(WorkspaceProjectThumbnailWriterTest, AWriterGoneWhileItsFilmRendersStopsTheRender) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    workspace::WorkspaceDocumentStore store(document(4));
    std::atomic<bool> rendering = false;
    std::atomic<bool> ended = false;
    // Held by the render's function, of which the capture's work keeps a copy until it has
    // returned (the write it would do included) and its result has reached the main thread.
    auto heldByTheWork = std::make_shared<int>(0);
    const std::weak_ptr<int> workAlive = heldByTheWork;
    auto writer = std::make_unique<WorkspaceProjectThumbnailWriter>(
        "project_alpha", folder, store,
        WorkspaceProjectThumbnailWriter::FrameSource{
            [] { return filledFrame(Qt::green); },
            {},
            [&, heldByTheWork = std::move(heldByTheWork)](std::stop_token stop) {
                rendering = true;
                std::mutex mutex;
                std::condition_variable_any stopped;
                std::unique_lock lock(mutex);
                stopped.wait(lock, stop, [] { return false; });
                ended = true;
                QImage film(160, 90, QImage::Format_RGB32);
                film.fill(Qt::magenta);
                return WorkspaceProjectThumbnailWriter::FilmFrame{4, film};
            }});
    writer->captureNow();
    ASSERT_TRUE(testing::waitUntil([&] { return rendering.load(); }));
    writer.reset();
    ASSERT_TRUE(testing::waitUntil([&] { return ended.load() && workAlive.expired(); }));
    EXPECT_FALSE(fs::exists(folder / "project_alpha-r4-p720.png"));
}

// The card's picture is reloaded only for a file that was written: a capture whose film fails
// with no canvas frame to stand in, one whose folder cannot be made, or one for an identifier
// that is no file-name part tells nothing.
TEST(WorkspaceProjectThumbnailWriterTest, OnlyAWrittenPictureIsTold) {
    struct Case {
        const char* name;
        std::string projectID;
        bool canvasFrame;
        bool folderBlocked;
        bool written;
    };
    const Case cases[] = {
        {"written", "project_alpha", true, false, true},
        {"nothing to draw", "project_alpha", false, false, false},
        {"folder blocked", "project_alpha", true, true, false},
        {"identifier leaves the folder", "../escape", true, false, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        mirel::testing::TemporaryDirectory temporary;
        const fs::path folder = temporary.path() / "thumbnails";
        if (one.folderBlocked) {
            touch(folder);
        }
        workspace::WorkspaceDocumentStore store(document(5));
        WorkspaceProjectThumbnailWriter writer(
            one.projectID, folder, store,
            {[&one] { return one.canvasFrame ? filledFrame(Qt::green) : QImage(); },
             {},
             [](std::stop_token) -> WorkspaceProjectThumbnailWriter::FilmFrame {
                 throw std::runtime_error("no renderer");
             }});
        int told = 0;
        QObject::connect(&writer, &WorkspaceProjectThumbnailWriter::thumbnailWritten,
                         [&told] { ++told; });
        writer.captureNow();
        ASSERT_TRUE(writer.isWriting());
        ASSERT_TRUE(testing::waitUntil([&] { return !writer.isWriting(); }));
        EXPECT_EQ(told, one.written ? 1 : 0);
        EXPECT_EQ(fs::is_regular_file(folder / "project_alpha-r5-p720.png"), one.written);
    }
}

// A film renderer that counts its drawings and draws magenta frames of the store's revision;
// while `holds` is set a drawing waits until it is released or asked to stop.
struct CountingFilm {
    workspace::WorkspaceDocumentStore& store;
    std::atomic<int> drawings = 0;
    std::atomic<bool> holds = false;
    std::atomic<bool> drawing = false;

    WorkspaceProjectThumbnailWriter::FilmFrame draw(std::stop_token stop) {
        ++drawings;
        drawing = true;
        while (holds && !stop.stop_requested()) {
            std::this_thread::yield();
        }
        drawing = false;
        QImage film(64, 36, QImage::Format_RGB32);
        film.fill(Qt::magenta);
        return {store.revision(), film};
    }
};

// Playback and the offline drawing of the card's picture never run at once: the opened project
// playing from the start is drawn only once it stops, an edit committed while it plays waits for
// the stop and the settle pause, and a drawing on its way when playback starts is cut short and
// made again afterwards.
TEST(WorkspaceProjectThumbnailWriterTest, NothingIsDrawnWhileTheProjectPlays) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / "thumbnails";
    workspace::WorkspaceDocumentStore store(document(1));
    CountingFilm film{store};
    WorkspaceProjectThumbnailWriter writer(
        "project_alpha", folder, store,
        {[] { return filledFrame(Qt::green); },
         {},
         [&film](std::stop_token stop) { return film.draw(stop); }});
    const auto file = [&](std::int64_t revision) {
        return folder / ("project_alpha-r" + std::to_string(revision) + "-p720.png");
    };

    writer.setPlaying(true);
    writer.frameDidChange();
    EXPECT_TRUE(writer.isWaitingForPlaybackToStop());
    store.setDocument(document(2));
    ASSERT_TRUE(testing::waitUntil([&] { return !writer.isCapturePending(); }));
    testing::pumpEvents();
    EXPECT_EQ(film.drawings.load(), 0);
    EXPECT_FALSE(writer.isWriting());
    EXPECT_FALSE(fs::exists(folder));

    // Stopped: the settle pause, then one drawing of the edited revision.
    writer.setPlaying(false);
    EXPECT_TRUE(writer.isCapturePending());
    EXPECT_EQ(film.drawings.load(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return fs::exists(file(2)); }));
    ASSERT_TRUE(testing::waitUntil([&] { return !writer.isWriting(); }));
    EXPECT_EQ(film.drawings.load(), 1);
    EXPECT_EQ(colourAt(file(2)), QColor(Qt::magenta));

    // A drawing on its way when playback starts writes nothing and is made again after it.
    film.holds = true;
    store.setDocument(document(3));
    writer.captureNow();
    ASSERT_TRUE(testing::waitUntil([&] { return film.drawing.load(); }));
    writer.setPlaying(true);
    ASSERT_TRUE(testing::waitUntil([&] { return !writer.isWriting(); }));
    film.holds = false;
    EXPECT_TRUE(writer.isWaitingForPlaybackToStop());
    EXPECT_EQ(film.drawings.load(), 2);
    EXPECT_FALSE(fs::exists(file(3)));
    writer.setPlaying(false);
    ASSERT_TRUE(testing::waitUntil([&] { return fs::exists(file(3)); }));
    EXPECT_EQ(film.drawings.load(), 3);
    EXPECT_EQ(colourAt(file(3)), QColor(Qt::magenta));
}

// A revision whose film frame a run already saved is not drawn again when the project opens; a
// picture the canvas stood in with, or one an older run saved without saying which it is, is
// replaced by the film's frame.
TEST(WorkspaceProjectThumbnailWriterTest, TheOpenedRevisionsFilmPictureIsKeptAndAStandInReplaced) {
    struct Case {
        const char* name;
        std::optional<WorkspaceProjectThumbnailWriter::Picture> saved;  // absent: unmarked file
        bool drawn;
    };
    const Case cases[] = {
        {"film", WorkspaceProjectThumbnailWriter::Picture::film, false},
        {"stand-in", WorkspaceProjectThumbnailWriter::Picture::standIn, true},
        {"unmarked", std::nullopt, true},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        mirel::testing::TemporaryDirectory temporary;
        const fs::path folder = temporary.path() / "thumbnails";
        fs::create_directories(folder);
        const fs::path file = folder / "project_alpha-r4-p720.png";
        if (one.saved) {
            WorkspaceProjectThumbnailWriter::writeThumbnail(folder, "project_alpha", 4,
                                                            filledFrame(Qt::green), *one.saved);
        } else {
            ASSERT_TRUE(filledFrame(Qt::green).save(QString::fromStdString(file.string())));
        }
        EXPECT_EQ(WorkspaceProjectThumbnailWriter::hasFilmThumbnail(folder, "project_alpha", 4),
                  !one.drawn);

        workspace::WorkspaceDocumentStore store(document(4));
        CountingFilm film{store};
        int written = 0;
        WorkspaceProjectThumbnailWriter writer(
            "project_alpha", folder, store,
            {[] { return filledFrame(Qt::green); },
             {},
             [&film](std::stop_token stop) { return film.draw(stop); }});
        QObject::connect(&writer, &WorkspaceProjectThumbnailWriter::thumbnailWritten,
                         [&written] { ++written; });
        writer.frameDidChange();
        EXPECT_FALSE(writer.isWaitingForSettledFrame());
        ASSERT_TRUE(testing::waitUntil([&] { return !writer.isWriting(); }));
        EXPECT_EQ(film.drawings.load(), one.drawn ? 1 : 0);
        EXPECT_EQ(written, one.drawn ? 1 : 0);
        EXPECT_EQ(colourAt(file), one.drawn ? QColor(Qt::magenta) : QColor(Qt::green));
        EXPECT_TRUE(WorkspaceProjectThumbnailWriter::hasFilmThumbnail(folder, "project_alpha", 4));
    }
}

}  // namespace
}  // namespace mirel::app
