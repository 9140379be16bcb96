/*
 * Resolves a frame's camera into the matrices and depth range for one viewport. The depth range is
 * settled first, from the camera's planes or fitted to the surfaces, because the projection and
 * both view-projections are built on it.
 */
#include "Mirel/Engine/Passes/ViewMatrices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Engine/Passes/FrameMath.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

ViewMatrices ViewMatrices::resolve(const FrameScene& scene, int width, int height,
                                   DepthMapping depthMapping) {
    ViewMatrices m;
    m.depthMapping = depthMapping;
    const FrameCamera& camera = scene.camera;
    m.view = camera.view;
    m.width = width;
    m.height = height;
    // Keeps near above 0 and far beyond near, so the projection never divides by zero.
    m.near = std::max(camera.near, 1e-4f);
    m.far = std::max(camera.far, m.near * 1.001f);
    if (camera.automaticDepthRange && !scene.surfaces.empty()) {
        // Fit the depth range to the bounding spheres in front of the camera.
        float nearest = std::numeric_limits<float>::max();
        float furthest = 0;
        for (const SurfaceDraw& surface : scene.surfaces) {
            // The camera looks down its negative z axis, so the negated z is the distance in front
            // of it.
            const float depth = -camera.view.transformPoint(surface.centre).z;
            nearest = std::min(nearest, depth - surface.radius);
            furthest = std::max(furthest, depth + surface.radius);
        }
        // A sphere of radius 2 at depth 10 gives far 12.12 and near 7.92. One that reaches behind
        // the camera makes `nearest` negative, and near becomes far / 10000. With everything
        // behind, the camera's own planes stay.
        if (furthest > 0) {
            m.far = furthest * 1.01f;
            m.near = std::max(nearest * 0.99f, m.far * 1e-4f);
        }
    }
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
    m.projection =
        depthMapping == DepthMapping::reversed
            ? frame_math::reversedPerspective(camera.verticalFieldOfView, aspect, m.near, m.far)
            : Matrix4::perspective(camera.verticalFieldOfView * 180 / 3.14159265358979f, aspect,
                                   m.near, m.far);
    m.viewProjection = m.projection * m.view;
    // Uses this frame's projection, so a changed field of view or depth range does not show up as
    // motion.
    m.previousViewProjection = m.projection * camera.previousView;
    m.cameraPosition = camera.view.inverse().translationPart();
    return m;
}

}  // namespace mirel::engine
