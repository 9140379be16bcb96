#pragma once

#include <memory>
#include <vector>

#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"

namespace mirel::engine {

class FullscreenTriangle;
class GLFramebuffer;
class GLTexture;
class ShaderProgram;
struct CameraEffects;
struct ViewMatrices;

// Thin-lens depth of field with a polygonal aperture (see DepthOfField.glsl): the blur is gathered
// at half resolution with the camera's sample count, then blended with the sharp image where the
// circle of confusion is wide (DepthOfFieldComposite.glsl).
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
    // `sampleCount` offsets (at least 8, at most 232) filling a regular polygon of `blades` sides
    // (a circle below three) in rings of growing size, each with its polygon-normalised radius;
    // the outermost ring lies on the polygon's edge.
    static std::vector<float> apertureSamples(int sampleCount, int blades);
    // The largest blur radius the pass gathers, in pixels, for an image height.
    static float maximumRadius(int imageHeight);

private:
    std::unique_ptr<ShaderProgram> program_;
    std::unique_ptr<ShaderProgram> composite_;
    GLTexture blurred_;
    GLFramebuffer blurredFramebuffer_;
};

}  // namespace mirel::engine
