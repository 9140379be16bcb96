#pragma once

namespace mirel::engine {

// Mesa's software driver reads the pending drawing of every context of a display, without
// locking them, whenever one of them draws or copies pixels; a context drawing on another thread
// meanwhile can free what is being read, and the reader then crashes or decides on stale state.
// Our contexts therefore do their work one at a time, each unit of it (a frame, a rehearsal,
// building or tearing down a pipeline) inside a `GLDriverScope`. The driver's own threads still
// rasterise each frame in parallel.

// Holds the driver for a unit of work on one of our contexts. Nests on a thread.
class GLDriverScope {
public:
    GLDriverScope();
    ~GLDriverScope();
    GLDriverScope(const GLDriverScope&) = delete;
    GLDriverScope& operator=(const GLDriverScope&) = delete;

    // Whether the calling thread holds the driver now (work that must not, a decode, checks it).
    static bool isHeldByThisThread();

    // Between two steps of a long unit of work with nothing of it pending in the driver (just
    // after a `glFinish`): when another thread waits for the driver, gives the hold up until
    // that thread has taken it, then takes it back, so the waiting one's unit runs between the
    // steps rather than after all of them. Nothing when no thread waits or none is held.
    static void letWaitingThreadsIn();
};

// Gives the thread's hold back while it waits for another thread that works on a context of its
// own (a warm-up rehearsal, a warm-up thread ending), and takes it again afterwards.
class GLDriverPause {
public:
    GLDriverPause();
    ~GLDriverPause();
    GLDriverPause(const GLDriverPause&) = delete;
    GLDriverPause& operator=(const GLDriverPause&) = delete;

private:
    int depth_ = 0;
};

}  // namespace mirel::engine
