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
    // `surfacesWriteColourWithDepth`: every opaque surface that writes depth also writes all
    // colour channels. Then a background drawn by `run` gives every sample its colour (a surface
    // where one was drawn, the background elsewhere), and only the depth is cleared.
    void clear(const FrameBackground& background, const ViewMatrices& view,
               bool surfacesWriteColourWithDepth);
    // Whether `run` draws over every sample the surfaces leave at the far plane.
    static bool fillsUncovered(const FrameBackground& background);
    void run(const FrameBackground& background, const ViewMatrices& view,
             const FullscreenTriangle& triangle);

private:
    ShaderProgram& program(int kind);  // by the kind's value

    // One program per kind drawn here (image, equirectangular, cube map), by the kind's value,
    // each built the first time a background of its kind is drawn.
    std::array<std::unique_ptr<ShaderProgram>, 5> programs_;
};

}  // namespace mirel::engine
