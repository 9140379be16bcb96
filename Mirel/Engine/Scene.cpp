/*
 * Keeps a node tree and answers questions about it by walking it afresh on each call, with no
 * cached results. The viewing camera is remembered by node id and looked up in the tree when asked
 * for. Depth planes come either from the camera's own values or from the geometry's bounds in
 * camera space.
 */
#include "Mirel/Engine/Scene.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"

namespace mirel::engine {

Scene::Scene() : root_(std::make_unique<Node>()) {}

// Defined here, where Node is a complete type, because the header only forward declares it and
// unique_ptr must delete it.
Scene::~Scene() = default;

void Scene::setPointOfView(const Node* node) {
    if (node == nullptr) {
        pointOfViewID_.reset();
        return;
    }
    // Keeping the id instead of the pointer means a destroyed node yields null later, not a
    // dangling pointer.
    pointOfViewID_ = node->id();
}

const Node* Scene::pointOfView() const {
    if (!pointOfViewID_) {
        return nullptr;
    }
    const Node* found = nullptr;
    root_->visit([&](const Node& node) {
        // Keeps the first match, whatever nodes the visit still reaches.
        if (found != nullptr) {
            return false;
        }
        if (node.id() == *pointOfViewID_) {
            found = &node;
            return false;
        }
        return true;
    });
    return found;
}

Node* Scene::pointOfView() {
    return const_cast<Node*>(std::as_const(*this).pointOfView());
}

DepthRange Scene::automaticDepthRange(const Node& cameraNode) const {
    const DepthRange own = cameraNode.camera
                               ? DepthRange{cameraNode.camera->zNear, cameraNode.camera->zFar}
                               : DepthRange{};
    const Matrix4 view = cameraNode.worldTransform().inverse();
    float nearest = std::numeric_limits<float>::infinity();
    float farthest = 0;
    root_->visit([&](const Node& node) {
        if (node.isHidden) {
            return false;
        }
        if (node.geometry) {
            const Box box = node.geometry->boundingBox().transformed(view * node.worldTransform());
            // A box reaching behind the camera still counts if part of it lies in front; its
            // nearest depth is then negative.
            if (!box.isEmpty() && box.isFinite() && box.minimum.z < 0) {
                // The camera looks down -Z: depth in front is -z.
                nearest = std::min(nearest, -box.maximum.z);
                farthest = std::max(farthest, -box.minimum.z);
            }
        }
        return true;
    });
    if (!(farthest > 0)) {
        return own;
    }
    DepthRange range;
    range.zFar = farthest * 1.05f;
    // Inside or very close to geometry the near plane stops at a fraction of the far plane, so
    // depth precision stays usable.
    range.zNear = std::max(nearest * 0.95f, range.zFar * 0.0005f);
    return range;
}

DepthRange Scene::depthRange(const Node& cameraNode) const {
    if (cameraNode.camera && cameraNode.camera->automaticallyAdjustsZRange) {
        return automaticDepthRange(cameraNode);
    }
    if (cameraNode.camera) {
        return {cameraNode.camera->zNear, cameraNode.camera->zFar};
    }
    return {};
}

Box Scene::worldBoundingBox(bool includeHidden) const {
    Box result;
    root_->visit([&](const Node& node) {
        if (!includeHidden && node.isHidden) {
            return false;
        }
        if (node.geometry) {
            result.extend(node.geometry->boundingBox().transformed(node.worldTransform()));
        }
        return true;
    });
    return result;
}

}  // namespace mirel::engine
