/*
 * Builds the matrices that carry world points to viewport pixels and back, then applies them. Both
 * factories end in the same validation, and the inverse is computed once there, so each
 * unprojection costs one matrix product. Picking rays come from unprojecting the same pixel at
 * both ends of the depth range.
 */
#include "Mirel/Engine/ViewProjection.h"

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Node.h"

namespace mirel::engine {

ViewProjection ViewProjection::make(const Scene& scene, const Node& cameraNode, float viewportWidth,
                                    float viewportHeight) {
    if (!cameraNode.camera) {
        throw EngineFailure("invalid_camera", "The point of view has no camera.");
    }
    return make(cameraNode.worldTransform(), cameraNode.camera->fieldOfViewDegrees,
                scene.depthRange(cameraNode), viewportWidth, viewportHeight);
}

ViewProjection ViewProjection::make(const Matrix4& cameraWorld, float fieldOfViewDegrees,
                                    DepthRange depthRange, float viewportWidth,
                                    float viewportHeight) {
    // Written as negated comparisons so that NaN is rejected too.
    if (!(viewportWidth > 0) || !(viewportHeight > 0)) {
        throw EngineFailure("invalid_camera", "The viewport is empty.");
    }
    if (!(depthRange.zNear > 0) || !(depthRange.zFar > depthRange.zNear)) {
        throw EngineFailure("invalid_camera",
                            "The camera's near plane must be positive and before its far plane.");
    }
    ViewProjection result;
    result.cameraWorld_ = cameraWorld;
    result.view_ = cameraWorld.inverse();
    result.projection_ = Matrix4::perspective(fieldOfViewDegrees, viewportWidth / viewportHeight,
                                              depthRange.zNear, depthRange.zFar);
    // The view applies first, then the projection, because the matrices multiply column vectors
    // from the left.
    result.viewProjection_ = result.projection_ * result.view_;
    result.inverseViewProjection_ = result.viewProjection_.inverse();
    result.depthRange_ = depthRange;
    result.fieldOfViewDegrees_ = fieldOfViewDegrees;
    result.width_ = viewportWidth;
    result.height_ = viewportHeight;
    return result;
}

// Divides by w, then maps -1...1 to the viewport, flipping y. On 800 x 600, a normalized (0, 0, 0)
// becomes (400, 300, 0.5).
Vector3 ViewProjection::project(Vector3 p) const {
    const Vector4 clip = viewProjection_ * Vector4{p.x, p.y, p.z, 1};
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    const float z = clip.z / clip.w;
    return {(x + 1) * 0.5f * width_, (1 - y) * 0.5f * height_, (z + 1) * 0.5f};
}

// Undoes project() step by step, so its pixel and depth mapping must change together with the one
// there. The inverse matrix yields a homogeneous point, hence the division by w.
Vector3 ViewProjection::unproject(Vector3 p) const {
    const Vector4 ndc{p.x / width_ * 2 - 1, 1 - p.y / height_ * 2, p.z * 2 - 1, 1};
    const Vector4 world = inverseViewProjection_ * ndc;
    return Vector3{world.x, world.y, world.z} / world.w;
}

Ray ViewProjection::ray(Vector2 point) const {
    const Vector3 nearPoint = unproject({point.x, point.y, 0});
    const Vector3 farPoint = unproject({point.x, point.y, 1});
    // With a unit direction, ray parameters are world distances measured from the near plane, not
    // from the camera.
    return {nearPoint, (farPoint - nearPoint).normalized()};
}

}  // namespace mirel::engine
