#pragma once

#include <memory>
#include <vector>

namespace mirel::engine {

class FullscreenTriangle;
class GLFramebuffer;
class GLTexture;
class ShaderProgram;
struct CameraEffects;
struct ViewMatrices;

// Thin-lens depth of field with a polygonal aperture (see DepthOfField.glsl).
class DepthOfFieldPass {
public:
    DepthOfFieldPass();
    ~DepthOfFieldPass();
    void run(const GLTexture& scene, const GLTexture& depth, const GLFramebuffer& output,
             const CameraEffects& effects, const ViewMatrices& view, float verticalFieldOfView,
             const FullscreenTriangle& triangle);

    // Circle-of-confusion radius in pixels of a point at `distance` (thin lens; before the cap).
    static float circleOfConfusionRadius(const CameraEffects& effects, float verticalFieldOfView,
                                         int imageHeight, float distance);
    // Sample offsets filling a regular polygon of `blades` sides (a circle below three), each
    // with its polygon-normalised radius; the outermost ring lies on the polygon's edge.
    static std::vector<float> apertureSamples(int sampleCount, int blades);
    // The largest blur radius the pass gathers, in pixels, for an image height.
    static float maximumRadius(int imageHeight);

private:
    std::unique_ptr<ShaderProgram> program_;
};

}  // namespace mirel::engine
