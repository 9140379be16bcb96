#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Engine/BillboardConstraint.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Camera.h"
#include "Mirel/Engine/Light.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/PointOfView.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/ReflectionProbe.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class Geometry;

// How `Node::clone` treats what the original's subtree holds.
struct CloneOptions {
    bool copyGeometries = false;  // give every cloned node its own copy of its geometry
    bool copyMaterials = false;   // with copyGeometries, also its own copies of the materials
};

// One node of the scene graph. A node owns its children; its parent is a plain back reference.
// Its own transform is translation * rotation * scale applied after the inverse of `pivot`, and
// its world transform is its parent's world transform times that. Hiding a node hides its
// subtree; opacity multiplies down the subtree. Plain properties are public fields, read by the
// renderer at every draw; the tree is changed only through the member functions.
class Node {
public:
    Node();
    explicit Node(std::string name);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::unique_ptr<Node> make(std::string name = {});

    // Stable for the node's life and never reused; the renderer keys per-node state on it.
    std::uint64_t id() const { return id_; }

    std::string name;
    Vector3 position;
    Quaternion orientation;
    Vector3 scale{1, 1, 1};
    Matrix4 pivot;
    bool isHidden = false;
    float opacity = 1;
    // Lower orders draw first; within one order, opaque geometry draws front to back and
    // transparent geometry back to front.
    int renderingOrder = 0;
    bool castsShadow = true;
    // Hit tests and lights select nodes by these bits.
    std::uint32_t categoryMask = 1;

    std::shared_ptr<Geometry> geometry;
    std::optional<Light> light;
    std::optional<Camera> camera;
    std::optional<ReflectionProbe> reflectionProbe;
    std::optional<BillboardConstraint> billboard;

    // Overlay nodes (and their subtrees) draw after the scene without depth testing, in their
    // rendering order. With a positive `screenSize`, the node is scaled each frame so one local
    // unit spans that fraction of the viewport's height wherever it stands.
    bool isOverlay = false;
    float screenSize = 0;

    // Tree.
    Node* parent() { return parent_; }
    const Node* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    // Adds a child at the end (or at `index`, clamped) and returns it. Adding a null node or an
    // ancestor of this node throws std::logic_error and leaves the caller's pointer untouched.
    Node& addChild(std::unique_ptr<Node>&& child);
    Node& insertChild(std::unique_ptr<Node>&& child, std::size_t index);
    // Detaches this node from its parent and hands it to the caller; null without a parent.
    std::unique_ptr<Node> removeFromParent();
    void removeAllChildren();
    Node& root();
    const Node& root() const;
    bool isDescendantOf(const Node& ancestor) const;

    // The first node named `name`: among the direct children, or with `recursively` depth
    // first in child order through the whole subtree (this node excluded).
    Node* childNode(std::string_view name, bool recursively);
    const Node* childNode(std::string_view name, bool recursively) const;
    // Visits this node and its subtree depth first in child order; returning false from the
    // visitor skips that node's children.
    void visit(const std::function<bool(Node&)>& visitor);
    void visit(const std::function<bool(const Node&)>& visitor) const;

    // Transforms.
    Matrix4 localTransform() const;
    // Sets position, orientation and scale from a matrix (pivot unchanged).
    void setLocalTransform(const Matrix4& transform);
    Matrix4 worldTransform() const;
    // The world transform as it is drawn from `view`: billboard constraints and constant screen
    // size of this node and its ancestors applied.
    Matrix4 worldTransform(const PointOfView& view) const;
    // Applies this node's billboard constraint and constant screen size to a world transform
    // computed without them (a renderer walking the tree top down composes parent and local
    // transforms itself and calls this per node).
    Matrix4 constrainedWorldTransform(const Matrix4& unconstrained, const PointOfView& view) const;
    Vector3 worldPosition() const;
    Quaternion worldOrientation() const;
    void setWorldPosition(Vector3 position);
    void setWorldOrientation(Quaternion orientation);

    // Converts between this node's space and another node's (null: world space).
    Vector3 convertPositionTo(Vector3 position, const Node* other) const;
    Vector3 convertPositionFrom(Vector3 position, const Node* other) const;
    Vector3 convertVectorTo(Vector3 vector, const Node* other) const;
    Vector3 convertVectorFrom(Vector3 vector, const Node* other) const;

    // State as inherited from the ancestors.
    bool isHiddenInTree() const;
    float opacityInTree() const;

    // Bounds of this node's geometry in its own space (empty without geometry).
    Box boundingBox() const;
    // Bounds of the whole subtree in this node's space (hidden nodes included or not).
    Box subtreeBoundingBox(bool includeHidden = true) const;

    // A copy of this node and its subtree without a parent. Geometries are shared unless the
    // options ask for per-instance copies; lights, cameras, probes and constraints are copied.
    std::unique_ptr<Node> clone(CloneOptions options = {}) const;

private:
    const std::uint64_t id_;
    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
};

}  // namespace mirel::engine
