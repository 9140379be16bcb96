#pragma once

#include <memory>

namespace mirel::engine {

class FullscreenTriangle;
class ShaderProgram;
struct FrameBackground;
struct ViewMatrices;

// Clears the scene image to the background: transparent (alpha 0) for none, else a colour, a
// screen-filling image, or the environment panorama or cube map seen through the camera.
class BackgroundPass {
public:
    BackgroundPass();
    ~BackgroundPass();
    void run(const FrameBackground& background, const ViewMatrices& view,
             const FullscreenTriangle& triangle);

private:
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
