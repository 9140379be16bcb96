#pragma once

#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/PointOfView.h"
#include "Mirel/Engine/Ray.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/Vector2.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class Node;

// The view and projection of one camera node onto a viewport of a given size, with projection
// and unprojection between world space and the viewport. Viewport points are in pixels from the
// top-left corner, y downward; depth is 0 at the near plane and 1 at the far plane.
class ViewProjection {
public:
    // Throws EngineFailure "invalid_camera" when the node has no camera or the viewport is empty.
    static ViewProjection make(const Scene& scene, const Node& cameraNode, float viewportWidth,
                               float viewportHeight);
    static ViewProjection make(const Matrix4& cameraWorld, float fieldOfViewDegrees,
                               DepthRange depthRange, float viewportWidth, float viewportHeight);

    const Matrix4& view() const { return view_; }
    const Matrix4& projection() const { return projection_; }
    const Matrix4& viewProjection() const { return viewProjection_; }
    const Matrix4& cameraWorld() const { return cameraWorld_; }
    DepthRange depthRange() const { return depthRange_; }
    float viewportWidth() const { return width_; }
    float viewportHeight() const { return height_; }
    PointOfView pointOfView() const { return {cameraWorld_, fieldOfViewDegrees_}; }

    // World point -> (x, y, depth). A point behind the camera gets a depth outside 0...1.
    Vector3 project(Vector3 worldPoint) const;
    // (x, y, depth) -> world point.
    Vector3 unproject(Vector3 viewportPoint) const;
    // The ray from the camera through a viewport point, starting on the near plane, with a unit
    // direction.
    Ray ray(Vector2 viewportPoint) const;

private:
    Matrix4 cameraWorld_;
    Matrix4 view_;
    Matrix4 projection_;
    Matrix4 viewProjection_;
    Matrix4 inverseViewProjection_;
    DepthRange depthRange_;
    float fieldOfViewDegrees_ = 60;
    float width_ = 1;
    float height_ = 1;
};

}  // namespace mirel::engine
