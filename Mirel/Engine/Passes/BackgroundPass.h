#pragma once

#include <array>
#include <memory>

namespace mirel::engine {

class FullscreenTriangle;
class ShaderProgram;
struct FrameBackground;
struct ViewMatrices;

// The background behind the scene: `clear` starts the scene image with transparent black (no
// background) or the background colour, and its depth at the far plane; `run`, after the opaque
// surfaces, fills the pixels they left uncovered with a screen-filling image or the environment
// panorama or cube map seen through the camera.
class BackgroundPass {
public:
    BackgroundPass();
    ~BackgroundPass();
    void clear(const FrameBackground& background, const ViewMatrices& view);
    void run(const FrameBackground& background, const ViewMatrices& view,
             const FullscreenTriangle& triangle);

private:
    // One program per kind drawn here (image, equirectangular, cube map), by the kind's value.
    std::array<std::unique_ptr<ShaderProgram>, 5> programs_;
};

}  // namespace mirel::engine
