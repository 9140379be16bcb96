/*
 * Runs rendering jobs one after another on a single thread that shares a mutex-guarded queue with
 * the owner. A draw job renders a snapshot, rewrites its translucent pixels for sRGB painting,
 * wraps the bytes in a QImage, lets the caller paint over it and hands it to a callback on that
 * thread. The renderer is made by whichever job needs it first, and a failure to make it is kept
 * and reported by later jobs. Destroying the worker empties the queue and hands the thread over
 * without joining it here.
 */
#include "Mirel/Canvas/Live/View/WorkspaceCanvasFrameWorker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Support/ThreadReaper.h"

namespace mirel::canvas {

namespace {

// For each alpha 1...254 and code 0...255: the sRGB code of the straight colour, times alpha.
std::vector<unsigned char> makeCanvasSRGBPremultiplyTable() {
    // One row of 256 codes for each alpha. Rows 0 and 255 stay zero because premultiplyInSRGB
    // handles those alphas before it looks anything up.
    std::vector<unsigned char> table(256 * 256, 0);
    for (int alpha = 1; alpha < 255; ++alpha) {
        const double a = alpha / 255.0;
        for (int code = 0; code < 256; ++code) {
            const double encoded = code / 255.0;
            const double linear =
                encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
            // Undoes the linear premultiplication, capped at 1 because 8-bit rounding can push the
            // quotient just above it. With alpha 128 and code 188, linear is about 0.503 and a
            // about 0.502, so straight becomes 1 and the stored code is 128: white at that alpha.
            const double straight = std::min(linear / a, 1.0);
            const double straightCode = straight <= 0.0031308
                                            ? straight * 12.92
                                            : 1.055 * std::pow(straight, 1 / 2.4) - 0.055;
            table[static_cast<std::size_t>(alpha) * 256 + static_cast<std::size_t>(code)] =
                static_cast<unsigned char>(
                    std::lround(std::clamp(straightCode * a, 0.0, 1.0) * 255));
        }
    }
    return table;
}

}  // namespace

void WorkspaceCanvasFrameWorker::premultiplyInSRGB(unsigned char* bytes, std::size_t pixelCount) {
    // Built once, on the first call; C++ makes the initialisation of a local static safe between
    // threads.
    static const std::vector<unsigned char> table = makeCanvasSRGBPremultiplyTable();
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        unsigned char* rgba = bytes + pixel * 4;
        const unsigned alpha = rgba[3];
        if (alpha == 255) {
            continue;
        }
        if (alpha == 0) {
            // With no alpha there is no straight colour to recover, and the premultiplied form of
            // a clear pixel is zero in every channel.
            rgba[0] = rgba[1] = rgba[2] = 0;
            continue;
        }
        const unsigned char* row = table.data() + static_cast<std::size_t>(alpha) * 256;
        rgba[0] = row[rgba[0]];
        rgba[1] = row[rgba[1]];
        rgba[2] = row[rgba[2]];
    }
}

// The mutex guards jobs and stopping, and a change to either is followed by a notification on
// changed.
struct WorkspaceCanvasFrameWorker::Core {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void(Core&)>> jobs;
    bool stopping = false;
    // Worker thread only.
    std::unique_ptr<engine::Renderer> renderer;
    QString failure;

    // The renderer, made on first use; null with `failure` set when none can be made.
    engine::Renderer* drawing() {
        // A recorded failure keeps later jobs from trying again: they get null and report the same
        // text.
        if (!renderer && failure.isEmpty()) {
            try {
                const support::PerformanceTraceSpan traced("renderer.create");
                renderer =
                    std::make_unique<engine::Renderer>(engine::Renderer::Context::ownHeadless);
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
        }
        return renderer.get();
    }

    void run() {
        for (;;) {
            // Declared inside the loop so that a job and all it captured are destroyed on this
            // thread before the next wait; release() depends on that.
            std::function<void(Core&)> job;
            {
                std::unique_lock lock(mutex);
                // The condition is tested under the lock, so a spurious wake-up, or a job pushed
                // before the wait began, is handled correctly.
                changed.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) {
                    break;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, so push() and the destructor are not held up while a frame is
            // drawn.
            job(*this);
        }
        // The renderer's GPU objects go with its context, on the thread that used them.
        renderer.reset();
    }
};

// The thread captures its own reference to the core, which must therefore be initialised before
// the thread; the declaration order of the members ensures it.
WorkspaceCanvasFrameWorker::WorkspaceCanvasFrameWorker()
    : core_(std::make_shared<Core>()), thread_([core = core_] { core->run(); }) {}

WorkspaceCanvasFrameWorker::~WorkspaceCanvasFrameWorker() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        // The callbacks of jobs dropped here are never called, so an owner must not count on one
        // for every draw it asked for.
        core_->jobs.clear();
    }
    core_->changed.notify_all();
    // Moving the thread out leaves an empty std::thread behind; destroying one that is still
    // joinable would end the process.
    support::ThreadReaper::adopt(std::move(thread_));
}

void WorkspaceCanvasFrameWorker::push(std::function<void(Core&)> job) {
    {
        std::lock_guard lock(core_->mutex);
        core_->jobs.push_back(std::move(job));
    }
    core_->changed.notify_one();
}

void WorkspaceCanvasFrameWorker::draw(std::shared_ptr<const engine::FrameSnapshot> snapshot,
                                      engine::RenderRequest request, double devicePixelRatio,
                                      std::function<void(QImage&)> finish,
                                      std::function<void(Picture)> done) {
    request.pointOfView = nullptr;  // the snapshot was taken through it
    push([snapshot = std::move(snapshot), request, devicePixelRatio, finish = std::move(finish),
          done = std::move(done)](Core& core) mutable {
        Picture picture;
        picture.snapshot = snapshot;
        try {
            if (engine::Renderer* drawing = core.drawing()) {
                std::unique_ptr<engine::ImageData> data;
                {
                    const support::PerformanceTraceSpan traced("canvas.frame.render");
                    data = std::make_unique<engine::ImageData>(
                        drawing->renderImage(*snapshot, request));
                }
                // The picture shares the read-back bytes rather than copying them.
                uchar* bytes = data->bytes.data();
                const int width = data->width;
                const int height = data->height;
                // Has to run before the conversion below, since it expects bytes in RGBA order
                // with alpha in the fourth.
                premultiplyInSRGB(
                    bytes, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
                // The image takes ownership of the whole ImageData through its cleanup function,
                // so the bytes live as long as the image uses them. Rows are tightly packed: a
                // width of 100 gives a stride of 400 bytes.
                picture.image = QImage(
                    bytes, width, height, static_cast<qsizetype>(width) * 4,
                    QImage::Format_RGBA8888_Premultiplied,
                    [](void* owned) { delete static_cast<engine::ImageData*>(owned); },
                    data.release());
                // Reordered here into the window's pixel format, so the window thread only copies.
                picture.image.convertTo(QImage::Format_ARGB32_Premultiplied);
                // Set before finish runs, so that finish can paint in points: 800 pixels at a
                // ratio of 2 are 400 points wide.
                picture.image.setDevicePixelRatio(devicePixelRatio);
                if (finish) {
                    finish(picture.image);
                }
            } else {
                picture.failure = core.failure;
            }
        } catch (const std::exception& failure) {
            picture.failure = QString::fromUtf8(failure.what());
        }
        // Reached after a success, a missing renderer and a caught exception alike; the failure
        // text tells them apart.
        done(std::move(picture));
    });
}

void WorkspaceCanvasFrameWorker::prepareRenderer() {
    // The result is ignored because a failure stays in the core, where the next draw finds it.
    push([](Core& core) { core.drawing(); });
}

void WorkspaceCanvasFrameWorker::release(QImage picture) {
    // Pixel data is shared between QImage copies, so the memory is freed here only if no other
    // copy still refers to it.
    push([picture = std::move(picture)](Core&) mutable { picture = QImage(); });
}

void WorkspaceCanvasFrameWorker::preparePictureBackground(
    std::function<void(bool kindsLeft, QString failure)> done) {
    push([done = std::move(done)](Core& core) {
        bool left = false;
        QString failure;
        try {
            if (engine::Renderer* drawing = core.drawing()) {
                left = drawing->preparePictureBackground();
            } else {
                failure = core.failure;
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        done(left, failure);
    });
}

}  // namespace mirel::canvas
