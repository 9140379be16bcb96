#pragma once

#include <QImage>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Mirel/Engine/Renderer.h"

namespace mirel::engine {
struct FrameSnapshot;
}

namespace mirel::canvas {

// Draws the canvas's frames on a thread of its own, so the window thread never waits for the
// graphics driver: a headless renderer (made on that thread with its first job) draws each
// snapshot into its own image and reads it back. Jobs run one at a time in the order asked.
//
// Threads: the constructor, `draw`, `prepareRenderer`, `preparePictureBackground` and the
// destructor run on the thread that owns the worker (the window thread); the renderer and
// everything the jobs hold live on the worker's thread, and the callbacks run there too (they
// post to the owner, and may run after the worker is gone: they must not reach the owner
// directly).
class WorkspaceCanvasFrameWorker {
public:
    // One finished frame: the picture (premultiplied ARGB32, as windows paint it, its device
    // pixel ratio set), or null with why the frame failed; and the snapshot it was drawn from.
    struct Picture {
        QImage image;
        QString failure;
        std::shared_ptr<const engine::FrameSnapshot> snapshot;
    };

    WorkspaceCanvasFrameWorker();
    // Drops the jobs not begun and returns at once: the thread finishes the job in progress and
    // tears the renderer down (its graphics context, its warm-up threads) on its own, and is
    // joined elsewhere (support::ThreadReaper), so the window thread never waits for it.
    ~WorkspaceCanvasFrameWorker();
    WorkspaceCanvasFrameWorker(const WorkspaceCanvasFrameWorker&) = delete;
    WorkspaceCanvasFrameWorker& operator=(const WorkspaceCanvasFrameWorker&) = delete;

    // Draws `snapshot` at the request's size, lets `finish` paint over the picture (on the
    // worker's thread) and calls `done` with it.
    void draw(std::shared_ptr<const engine::FrameSnapshot> snapshot, engine::RenderRequest request,
              double devicePixelRatio, std::function<void(QImage&)> finish,
              std::function<void(Picture)> done);
    // The renderer premultiplies in linear light and then sRGB-encodes each colour channel, so a
    // translucent pixel's code can exceed its alpha; painting composes premultiplied codes in
    // sRGB. Rewrites each translucent pixel of 8-bit RGBA `bytes` (opaque and clear ones stay)
    // to its straight sRGB colour times its alpha, the form painting expects.
    static void premultiplyInSRGB(unsigned char* bytes, std::size_t pixelCount);
    // Makes the renderer now rather than with the first frame, so its graphics context and
    // pipeline are ready while the scene still loads.
    void prepareRenderer();
    // Lets a picture go on the worker's thread: a frame's picture is a block the heap maps on its
    // own, and unmapping one for each frame would take the window thread's time.
    void release(QImage picture);
    // Readies one kind of picture background; `done` gets whether a kind is left, or the failure.
    void preparePictureBackground(std::function<void(bool kindsLeft, QString failure)> done);

private:
    // What the worker's thread uses; the thread holds it, so it outlives the worker when the
    // thread is still finishing.
    struct Core;
    void push(std::function<void(Core&)> job);

    std::shared_ptr<Core> core_;
    std::thread thread_;
};

}  // namespace mirel::canvas
