#pragma once

#include <chrono>

namespace mirel::engine {

// Waits, at most `bound`, until no thread is starting the graphics driver. The process's end calls
// it first: the driver frees what its start still reads in a handler of the process's exit.
void waitUntilNoDriverStarts(std::chrono::milliseconds bound);

// One OpenGL 3.3 core context created off screen through EGL on Mesa's surfaceless platform, so
// rendering needs no display server. The context draws only into framebuffer objects. It is
// current on at most one thread at a time; `MakeCurrent` scopes that.
class GLContext {
public:
    GLContext();  // throws EngineFailure
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    void makeCurrent();  // throws EngineFailure
    void release();

    // Makes the context current for a scope and releases it afterwards.
    class MakeCurrent {
    public:
        explicit MakeCurrent(GLContext& context) : context_(context) { context_.makeCurrent(); }
        ~MakeCurrent() { context_.release(); }
        MakeCurrent(const MakeCurrent&) = delete;
        MakeCurrent& operator=(const MakeCurrent&) = delete;

    private:
        GLContext& context_;
    };

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace mirel::engine
