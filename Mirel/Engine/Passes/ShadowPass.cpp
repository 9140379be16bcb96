/*
 * Draws the scene's shadow casters into a depth texture as seen along one directional light, and
 * returns what is needed to look that texture up. run picks the light, remakes the map if its size
 * changed, fits an orthographic view around the casters, draws them, and derives the lookup matrix
 * and offsets from the same fit. The returned ShadowMap points at the pass's own texture, so it
 * holds only while the pass lives and until the next run draws over it.
 */
#include "Mirel/Engine/Passes/ShadowPass.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/GL/ShaderProgram.h"
#include "Mirel/Engine/Passes/FrameMath.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

ShadowPass::ShadowPass()
    : program_(std::make_unique<ShaderProgram>("ShadowDepthVertex.glsl", "ShadowDepth.glsl")) {}

ShadowPass::~ShadowPass() = default;

namespace {

constexpr int kSmallestShadowMap = 64;
constexpr int kLargestShadowMap = 8192;

}  // namespace

// A request of 0 gives 64, 1000 stays 1000 and 10000 gives 8192.
int ShadowPass::mapSizeFor(int requested) {
    return std::clamp(requested, kSmallestShadowMap, kLargestShadowMap);
}

// A request of 2048 gives 64 and one of 1000 gives 96. The request is clamped first, so the test
// is made on the side that would really be used.
int ShadowPass::standInSizeFor(int requested) {
    // The smallest map, or a small side that is not a power of two either.
    return GLTexture::isPowerOfTwoSide(mapSizeFor(requested)) ? kSmallestShadowMap : 96;
}

int ShadowPass::shadowingLight(const FrameScene& scene) {
    for (size_t i = 0; i < scene.lights.size(); ++i) {
        const FrameLight& light = scene.lights[i];
        if (!light.castsShadow || light.kind != FrameLight::Kind::directional) {
            continue;
        }
        const bool anyCaster =
            std::any_of(scene.surfaces.begin(), scene.surfaces.end(), [&](const SurfaceDraw& s) {
                return s.castsShadow && (s.categoryMask & light.categoryMask) != 0;
            });
        // The first directional light that casts shadows decides alone. If no surface casts for it
        // the answer is -1, and later lights are not tried.
        return anyCaster ? static_cast<int>(i) : -1;
    }
    return -1;
}

ShadowMap ShadowPass::run(const FrameScene& scene) {
    ShadowMap result;
    result.light = shadowingLight(scene);
    if (result.light < 0) {
        return result;
    }
    const FrameLight& light = scene.lights[static_cast<size_t>(result.light)];
    const int size = mapSizeFor(light.shadowMapSize);
    // Texture and framebuffer are kept between frames and remade only when the size changes.
    if (size != size_) {
        size_ = size;
        depth_ = GLTexture::make2D(size, size, GL_DEPTH_COMPONENT16);
        depth_.setFilter(GL_LINEAR, GL_LINEAR);
        // glTexParameteri acts on the texture bound at that moment, so this must follow the
        // creation of depth_ with no other 2D texture bound in between.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        framebuffer_ = GLFramebuffer::make({}, &depth_);
    }
    // Bound the shadow casters, then look at them along the light.
    Box bounds;
    for (const SurfaceDraw& surface : scene.surfaces) {
        if (!surface.castsShadow || (surface.categoryMask & light.categoryMask) == 0) {
            continue;
        }
        const Vector3 reach{surface.radius, surface.radius, surface.radius};
        bounds.extend(Box::fromCorners(surface.centre - reach, surface.centre + reach));
    }
    const Vector3 centre = bounds.center();
    // The lower limit keeps the near and far planes apart when the casters have no extent.
    const float radius = std::max(0.5f * bounds.size().length(), 1e-3f);
    Vector3 d = light.direction.normalized();
    if (d.lengthSquared() == 0) {
        d = {0, -1, 0};
    }
    // The eye stands two radii back, so the casters lie between 1 and 3 radii away, inside the
    // planes at 0.5 and 3.5.
    const Vector3 eye = centre - d * (radius * 2);
    // An up vector almost parallel to the view direction would leave lookAt without a usable side
    // axis, so steep lights use z.
    const Vector3 up = std::abs(d.y) > 0.99f ? Vector3{0, 0, 1} : Vector3{0, 1, 0};
    const Matrix4 view = frame_math::lookAt(eye, centre, up);
    const float halfHeight = light.orthographicScale > 0 ? light.orthographicScale : radius;
    const Matrix4 projection = frame_math::orthographic(-halfHeight, halfHeight, -halfHeight,
                                                        halfHeight, radius * 0.5f, radius * 3.5f);
    const Matrix4 lightViewProjection = projection * view;

    framebuffer_.bind();
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // Only depth is wanted. The depth mask must already be on, because glClear obeys it too.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    program_->use();
    for (const SurfaceDraw& surface : scene.surfaces) {
        // Surfaces that would leave no visible colour cast no shadow, though they still counted
        // towards the bounds above.
        if (!surface.castsShadow || surface.mesh == nullptr || surface.opacity <= 0 ||
            !surface.material.writesColour() || (surface.categoryMask & light.categoryMask) == 0) {
            continue;
        }
        const Matrix4 mvp = lightViewProjection * surface.world;
        program_->setMatrix("lightModelViewProjection", mvp.m);
        surface.mesh->bind();
        surface.mesh->drawElement(surface.element);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Clip space to texture space: scale and bias by one half.
    const Matrix4 bias =
        Matrix4::translation({0.5f, 0.5f, 0.5f}) * Matrix4::scaling({0.5f, 0.5f, 0.5f});
    result.worldToMap = bias * lightViewProjection;
    result.depth = &depth_;
    result.texel = 1.0f / static_cast<float>(size_);
    // The map spans 2 * halfHeight world units: a half height of 5 over 2048 texels gives about
    // 0.0049.
    result.normalOffset = 2 * halfHeight / static_cast<float>(size_);
    // The planes lie 3 radii apart, so dividing by that turns world units into map depth. With a
    // radius of 5 and a bias of 1, the 0.0049 above becomes about 0.00033.
    result.depthBias = std::max(light.shadowBias, 0.0f) * result.normalOffset / (3 * radius);
    return result;
}

}  // namespace mirel::engine
