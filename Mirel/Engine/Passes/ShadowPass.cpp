#include "Mirel/Engine/Passes/ShadowPass.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

ShadowPass::ShadowPass(int size)
    : size_(size),
      program_(std::make_unique<ShaderProgram>("ShadowDepthVertex.glsl", "ShadowDepth.glsl")) {
    depth_ = GLTexture::make2D(size, size, GL_DEPTH_COMPONENT32F);
    depth_.setFilter(GL_LINEAR, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    framebuffer_ = GLFramebuffer::make({}, &depth_);
}

ShadowPass::~ShadowPass() = default;

ShadowMap ShadowPass::run(const FrameScene& scene) {
    ShadowMap result;
    for (size_t i = 0; i < scene.lights.size(); ++i) {
        if (scene.lights[i].castsShadow && scene.lights[i].kind == FrameLight::Kind::directional) {
            result.light = static_cast<int>(i);
            break;
        }
    }
    if (result.light < 0 || scene.surfaces.empty()) {
        result.light = -1;
        return result;
    }
    const FrameLight& light = scene.lights[static_cast<size_t>(result.light)];
    const int size = std::clamp(light.shadowMapSize, 64, 8192);
    if (size != size_) {
        size_ = size;
        depth_ = GLTexture::make2D(size, size, GL_DEPTH_COMPONENT32F);
        depth_.setFilter(GL_LINEAR, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        framebuffer_ = GLFramebuffer::make({}, &depth_);
    }
    // Bound the shadow casters, then look at them along the light.
    Vector3f low{1e30f, 1e30f, 1e30f};
    Vector3f high{-1e30f, -1e30f, -1e30f};
    bool anyCaster = false;
    for (const SurfaceDraw& surface : scene.surfaces) {
        if (!surface.castsShadow || (surface.categoryMask & light.categoryMask) == 0) {
            continue;
        }
        anyCaster = true;
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], surface.centre[a] - surface.radius);
            high[a] = std::max(high[a], surface.centre[a] + surface.radius);
        }
    }
    if (!anyCaster) {
        result.light = -1;
        return result;
    }
    const Vector3f centre{(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    const float radius = std::max(0.5f * std::sqrt((high[0] - low[0]) * (high[0] - low[0]) +
                                                   (high[1] - low[1]) * (high[1] - low[1]) +
                                                   (high[2] - low[2]) * (high[2] - low[2])),
                                  1e-3f);
    Vector3f d = light.direction;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    d = length > 0 ? Vector3f{d[0] / length, d[1] / length, d[2] / length} : Vector3f{0, -1, 0};
    const Vector3f eye{centre[0] - d[0] * radius * 2, centre[1] - d[1] * radius * 2,
                       centre[2] - d[2] * radius * 2};
    const Vector3f up = std::abs(d[1]) > 0.99f ? Vector3f{0, 0, 1} : Vector3f{0, 1, 0};
    const Matrix4f view = frame_math::lookAt(eye, centre, up);
    const float halfHeight = light.orthographicScale > 0 ? light.orthographicScale : radius;
    const Matrix4f projection = frame_math::orthographic(-halfHeight, halfHeight, -halfHeight,
                                                         halfHeight, radius * 0.5f, radius * 3.5f);
    const Matrix4f lightViewProjection = frame_math::multiply(projection, view);

    framebuffer_.bind();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClear(GL_DEPTH_BUFFER_BIT);
    program_->use();
    for (const SurfaceDraw& surface : scene.surfaces) {
        if (!surface.castsShadow || surface.mesh == nullptr || surface.opacity <= 0 ||
            !surface.material.writesColour() || (surface.categoryMask & light.categoryMask) == 0) {
            continue;
        }
        const Matrix4f mvp = frame_math::multiply(lightViewProjection, surface.world);
        program_->setMatrix("lightModelViewProjection", mvp.data());
        surface.mesh->bind();
        surface.mesh->drawElement(surface.element);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Clip space to texture space: scale and bias by one half.
    const Matrix4f bias{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    result.worldToMap = frame_math::multiply(bias, lightViewProjection);
    result.depth = &depth_;
    result.texel = 1.0f / static_cast<float>(size_);
    result.normalOffset = 2 * halfHeight / static_cast<float>(size_);
    result.depthBias = std::max(light.shadowBias, 0.0f) * result.normalOffset / (3 * radius);
    return result;
}

}  // namespace mirel::engine
