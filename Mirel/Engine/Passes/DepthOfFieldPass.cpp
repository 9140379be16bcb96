#include "Mirel/Engine/Passes/DepthOfFieldPass.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/GL/GLFramebuffer.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"
#include "Mirel/Engine/Passes/ViewMatrices.h"

namespace mirel::engine {
namespace {

constexpr int kMaxSamples = 232;  // as in the shader
constexpr float kPi = 3.14159265358979f;

// The camera gives the sensor height in millimetres; the lens equations work in scene units.
float sensorHeightMetres(const CameraEffects& effects) {
    return effects.sensorHeight / 1000;
}

// Focal length (metres) that gives the vertical field of view on the sensor.
float focalLength(const CameraEffects& effects, float verticalFieldOfView) {
    return 0.5f * sensorHeightMetres(effects) / std::tan(verticalFieldOfView / 2);
}

// cocScale such that radius = cocScale * |z - S| / z in pixels.
float cocScale(const CameraEffects& effects, float verticalFieldOfView, int imageHeight) {
    const float f = focalLength(effects, verticalFieldOfView);
    const float s = std::max(effects.focusDistance, f * 1.001f);
    const float aperture = f / std::max(effects.fStop, 0.01f);
    const float diameterOnSensor = aperture * f / (s - f);  // times |z - S| / z
    return 0.5f * diameterOnSensor / sensorHeightMetres(effects) * static_cast<float>(imageHeight);
}

}  // namespace

DepthOfFieldPass::DepthOfFieldPass()
    : program_(std::make_unique<ShaderProgram>("FullscreenVertex.glsl", "DepthOfField.glsl")) {}

DepthOfFieldPass::~DepthOfFieldPass() = default;

float DepthOfFieldPass::circleOfConfusionRadius(const CameraEffects& effects,
                                                float verticalFieldOfView, int imageHeight,
                                                float distance) {
    return cocScale(effects, verticalFieldOfView, imageHeight) *
           std::abs(distance - effects.focusDistance) / distance;
}

float DepthOfFieldPass::maximumRadius(int imageHeight) {
    return std::max(4.0f, 0.04f * static_cast<float>(imageHeight));
}

std::vector<float> DepthOfFieldPass::apertureSamples(int sampleCount, int blades) {
    // Rings of 8k samples at radius k / rings: more requested samples give more rings.
    const int rings =
        std::clamp(static_cast<int>(std::ceil(std::sqrt(std::max(sampleCount, 1)))), 4, 7);
    std::vector<float> samples;
    for (int k = 1; k <= rings; ++k) {
        const int count = 8 * k;
        const float rho = static_cast<float>(k) / static_cast<float>(rings);
        for (int j = 0; j < count && static_cast<int>(samples.size() / 3) < kMaxSamples; ++j) {
            const float theta =
                2 * kPi * (static_cast<float>(j) + 0.5f * (k % 2)) / static_cast<float>(count);
            float edge = 1;
            if (blades >= 3) {
                // Distance to the edge of a regular polygon with circumradius 1, a vertex up.
                const float sector = 2 * kPi / static_cast<float>(blades);
                const float local = std::fmod(theta + kPi / 2 + sector / 2, sector) - sector / 2;
                edge = std::cos(kPi / static_cast<float>(blades)) / std::cos(local);
            }
            samples.push_back(rho * edge * std::cos(theta));
            samples.push_back(rho * edge * std::sin(theta));
            samples.push_back(rho);
        }
    }
    return samples;
}

void DepthOfFieldPass::run(const GLTexture& scene, const GLTexture& depth,
                           const GLFramebuffer& output, const CameraEffects& effects,
                           const ViewMatrices& view, float verticalFieldOfView,
                           const FullscreenTriangle& triangle) {
    const std::vector<float> samples =
        apertureSamples(effects.focalBlurSampleCount, effects.apertureBladeCount);
    output.bind();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    ShaderProgram& p = *program_;
    p.use();
    p.set("scene", 0);
    p.set("depth", 1);
    scene.bind(0);
    glBindSampler(0, 0);
    depth.bind(1);
    glBindSampler(1, 0);
    p.set("texel", 1.0f / static_cast<float>(scene.width()),
          1.0f / static_cast<float>(scene.height()));
    p.set("near", view.near);
    p.set("far", view.far);
    p.set("reversedDepth", view.depthMapping == DepthMapping::reversed ? 1 : 0);
    p.set("focusDistance", effects.focusDistance);
    p.set("cocScale", cocScale(effects, verticalFieldOfView, scene.height()));
    p.set("maxRadius", maximumRadius(scene.height()));
    p.set("sampleCount", static_cast<int>(samples.size() / 3));
    p.setVec3Array("samples", samples.data(), static_cast<int>(samples.size() / 3));
    triangle.draw();
}

}  // namespace mirel::engine
