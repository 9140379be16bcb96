#pragma once

#include <functional>

#include "Mirel/Engine/CameraEffects.h"
#include "Mirel/Engine/Vector2.h"

namespace mirel::canvas {

// What the canvas coordinator asks of the view that draws its scene: its size in points, the
// redraw policy (on demand, or continuously while playing or dragging), the multisampling and
// scene time of the next frame, and resource preparation. The OpenGL view implements it; tests
// give a recording stand-in.
class WorkspaceCanvasRenderTarget {
public:
    virtual ~WorkspaceCanvasRenderTarget() = default;

    virtual engine::Vector2 viewportSize() const = 0;  // points
    virtual bool rendersContinuously() const = 0;
    virtual void setRendersContinuously(bool continuous) = 0;
    virtual engine::Multisampling multisampling() const = 0;
    virtual void setMultisampling(engine::Multisampling multisampling) = 0;
    virtual bool needsDisplay() const = 0;
    virtual void setNeedsDisplay() = 0;
    virtual void setSceneTime(double seconds) = 0;
    // Uploads what the scene needs before it is first drawn and calls `completion` on the main
    // thread afterwards (never inside this call).
    virtual void prepare(std::function<void()> completion) = 0;
};

}  // namespace mirel::canvas
