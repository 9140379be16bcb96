/*
 * Blurs what lies out of focus in two draws: a gather at half size into blurred_, then a composite
 * with the sharp scene into the caller's output. The lens settings are reduced to a single factor,
 * cocScale, in pixels of the full-size image, and both shaders receive it. The sample pattern is
 * rebuilt on each run, while the half-size target is kept until the image size changes. Blending
 * and the depth test are left off.
 */
#include "Mirel/Engine/Passes/DepthOfFieldPass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"
#include "Mirel/Engine/Passes/ViewMatrices.h"

namespace mirel::engine {
namespace {

constexpr int kMaxSamples = 232;  // as in the shader

// The camera gives the sensor height in millimetres; the lens equations work in scene units.
float sensorHeightMetres(const CameraEffects& effects) {
    return effects.sensorHeight / 1000;
}

// Focal length (metres) that gives the vertical field of view on the sensor.
float focalLength(const CameraEffects& effects, float verticalFieldOfView) {
    // Half the sensor height over the tangent of half the angle, which is in radians. A 24 mm
    // sensor at 60 degrees (1.047) gives 0.012 / 0.577, about 0.0208 m.
    return 0.5f * sensorHeightMetres(effects) / std::tan(verticalFieldOfView / 2);
}

// cocScale such that radius = cocScale * |z - S| / z in pixels.
float cocScale(const CameraEffects& effects, float verticalFieldOfView, int imageHeight) {
    const float f = focalLength(effects, verticalFieldOfView);
    // The lens formula divides by s - f, so a focus distance at or inside the focal length is
    // moved just beyond it.
    const float s = std::max(effects.focusDistance, f * 1.001f);
    const float aperture = f / std::max(effects.fStop, 0.01f);
    const float diameterOnSensor = aperture * f / (s - f);  // times |z - S| / z
    // Halves the diameter to a radius and converts it from a share of the sensor height to pixels.
    // With f = 0.0208 m, f-stop 2.8, focus at 2 m, a 24 mm sensor and 1080 rows, the result is
    // about 1.75 pixels, the radius that very distant points approach.
    return 0.5f * diameterOnSensor / sensorHeightMetres(effects) * static_cast<float>(imageHeight);
}

}  // namespace

DepthOfFieldPass::DepthOfFieldPass()
    : program_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "DepthOfField.glsl")),
      composite_(
          std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "DepthOfFieldComposite.glsl")) {}

DepthOfFieldPass::~DepthOfFieldPass() = default;

// Zero at the focus distance and half of cocScale at twice that distance. `distance` is a divisor
// and must not be 0, and the result is not capped by maximumRadius.
float DepthOfFieldPass::circleOfConfusionRadius(const CameraEffects& effects,
                                                float verticalFieldOfView, int imageHeight,
                                                float distance) {
    return cocScale(effects, verticalFieldOfView, imageHeight) *
           std::abs(distance - effects.focusDistance) / distance;
}

float DepthOfFieldPass::maximumRadius(int imageHeight) {
    // 1080 rows give 43.2 pixels; at 100 rows or fewer the floor of 4 applies.
    return std::max(4.0f, 0.04f * static_cast<float>(imageHeight));
}

std::vector<float> DepthOfFieldPass::apertureSamples(int sampleCount, int blades) {
    // Rings k = 1..R at radius k / R holding a share of the samples proportional to k (equal
    // density over the disc); R follows from the count so rings keep about eight per unit radius.
    const int total = std::clamp(sampleCount, 8, kMaxSamples);
    // A count of 64 gives sqrt(16) = 4 rings and a weight sum of 10.
    const int rings = std::max(1, static_cast<int>(std::lround(std::sqrt(total / 4.0))));
    const int weightSum = rings * (rings + 1) / 2;
    std::vector<float> samples;
    samples.reserve(static_cast<size_t>(total) * 3);
    int placed = 0;
    for (int k = 1; k <= rings; ++k) {
        // The outermost ring takes whatever is left, so rounding never changes the total. For 64
        // samples the rings hold 6, 13, 19 and 26.
        const int count =
            k == rings
                ? total - placed
                : std::max(
                      1, static_cast<int>(std::lround(static_cast<double>(total) * k / weightSum)));
        placed += count;
        const float rho = static_cast<float>(k) / static_cast<float>(rings);
        for (int j = 0; j < count; ++j) {
            // Odd rings are turned by half a step, so samples of neighbouring rings do not all
            // start on the same ray.
            const float theta = 2 * std::numbers::pi_v<float> *
                                (static_cast<float>(j) + 0.5f * (k % 2)) /
                                static_cast<float>(count);
            float edge = 1;
            if (blades >= 3) {
                // Distance to the edge of a regular polygon with circumradius 1, a vertex up.
                const float sector = 2 * std::numbers::pi_v<float> / static_cast<float>(blades);
                const float local =
                    std::fmod(theta + std::numbers::pi_v<float> / 2 + sector / 2, sector) -
                    sector / 2;
                // The factor falls from 1 at a corner to cos(pi / blades) at the middle of an
                // edge, about 0.81 for five blades. Below three blades it stays 1 and the aperture
                // is round.
                edge = std::cos(std::numbers::pi_v<float> / static_cast<float>(blades)) /
                       std::cos(local);
            }
            samples.push_back(rho * edge * std::cos(theta));
            samples.push_back(rho * edge * std::sin(theta));
            // The third value is the ring's radius before the polygon narrows it. Each sample
            // therefore takes three floats, which is why `run` divides the size by 3.
            samples.push_back(rho);
        }
    }
    return samples;
}

// `output` must not be backed by `scene` or `depth`: both stay bound for sampling during the
// composite, and OpenGL leaves reading a texture while drawing into it undefined.
void DepthOfFieldPass::run(const GLTexture& scene, const GLTexture& depth,
                           const GLFramebuffer& output, const CameraEffects& effects,
                           const ViewMatrices& view, float verticalFieldOfView,
                           const FullscreenTriangle& triangle) {
    const std::vector<float> samples =
        apertureSamples(effects.focalBlurSampleCount, effects.apertureBladeCount);
    // Rounds up, so an odd width of 1921 gives 961 and the last column is still covered.
    const int halfWidth = std::max(1, (scene.width() + 1) / 2);
    const int halfHeight = std::max(1, (scene.height() + 1) / 2);
    if (blurred_.width() != halfWidth || blurred_.height() != halfHeight) {
        blurred_ = GLTexture::make2D(halfWidth, halfHeight, GL_RGBA16F);
        blurred_.setFilter(GL_LINEAR, GL_LINEAR);
        // The framebuffer has to be rebuilt with the texture, as it would otherwise still refer to
        // the replaced one.
        blurredFramebuffer_ = GLFramebuffer::make({&blurred_});
    }
    const float radiusScale = cocScale(effects, verticalFieldOfView, scene.height());
    const float maxRadius = maximumRadius(scene.height());
    // Shared by both programs so that the composite judges focus by the same radii the gather
    // used.
    const auto setLens = [&](ShaderProgram& p) {
        p.set("near", view.near);
        p.set("far", view.far);
        p.set("reversedDepth", view.depthMapping == DepthMapping::reversed ? 1 : 0);
        p.set("focusDistance", effects.focusDistance);
        p.set("cocScale", radiusScale);
        p.set("maxRadius", maxRadius);
    };
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    scene.bind(0);
    glBindSampler(0, 0);
    depth.bind(1);
    glBindSampler(1, 0);

    blurredFramebuffer_.bind();
    ShaderProgram& gather = *program_;
    gather.use();
    gather.set("scene", 0);
    gather.set("depth", 1);
    // The texel size is that of the full-size source being read, not of the half-size target being
    // drawn.
    gather.set("texel", 1.0f / static_cast<float>(scene.width()),
               1.0f / static_cast<float>(scene.height()));
    setLens(gather);
    gather.set("sampleCount", static_cast<int>(samples.size() / 3));
    gather.setVec3Array("samples", samples.data(), static_cast<int>(samples.size() / 3));
    triangle.draw();

    output.bind();
    ShaderProgram& composite = *composite_;
    composite.use();
    composite.set("scene", 0);
    composite.set("depth", 1);
    composite.set("blurred", 2);
    // Bound only now, after the gather has finished writing to it and `output` has become the draw
    // target.
    blurred_.bind(2);
    glBindSampler(2, 0);
    composite.set("blurredTexel", 1.0f / static_cast<float>(halfWidth),
                  1.0f / static_cast<float>(halfHeight));
    setLens(composite);
    triangle.draw();
}

}  // namespace mirel::engine
