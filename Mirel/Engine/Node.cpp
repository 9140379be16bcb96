/*
 * Keeps the scene graph's tree and derives transforms, visibility, opacity and bounds from it on
 * demand, storing none of the results. children_ holds the owning pointers and parent_ points back
 * up; insertion and removal change both sides together, and the upward walks rely on that pairing.
 * World-space queries build on localTransform and climb to the root, so their cost grows with the
 * node's depth. The view-dependent path takes the same climb but applies billboard and screen-size
 * rules at each level.
 */
#include "Mirel/Engine/Node.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/ObjectIdentity.h"

namespace mirel::engine {

namespace {

bool isIdentity(const Matrix4& m) {
    return m == Matrix4::identity();
}

// Replaces the rotation of `world` by `rotation`, keeping its translation and scale.
Matrix4 withRotation(const Matrix4& world, Quaternion rotation) {
    Vector3 translation;
    Quaternion unused;
    Vector3 scale;
    world.decompose(translation, unused, scale);
    return Matrix4::compose(translation, rotation, scale);
}

// `value` carried from the space of `from` into that of `to` (nullptr standing for the world)
// by `apply`, which transforms either points or directions.
template <class Apply>
Vector3 convertedBetween(const Node* from, const Node* to, Vector3 value, Apply apply) {
    // The value goes through world space even when the nodes are closely related. With plain
    // translations, a point at x = 1 under `from` at x = 5 becomes 6 in the world and 4 under a
    // `to` at x = 2. `to` needs an invertible world transform.
    const Vector3 world = from == nullptr ? value : apply(from->worldTransform(), value);
    return to == nullptr ? world : apply(to->worldTransform().inverse(), world);
}

Vector3 transformedPoint(const Matrix4& matrix, Vector3 p) {
    return matrix.transformPoint(p);
}

Vector3 transformedDirection(const Matrix4& matrix, Vector3 v) {
    return matrix.transformDirection(v);
}

}  // namespace

Node::Node() : id_(nextObjectIdentity()) {}

Node::Node(std::string name) : name(std::move(name)), id_(nextObjectIdentity()) {}

// children_ is destroyed after this body runs, so the back references are cleared first and no
// child being torn down points at a dying parent.
Node::~Node() {
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
}

std::unique_ptr<Node> Node::make(std::string name) {
    return std::make_unique<Node>(std::move(name));
}

Node& Node::addChild(std::unique_ptr<Node>&& child) {
    return insertChild(std::move(child), children_.size());
}

Node& Node::insertChild(std::unique_ptr<Node>&& child, std::size_t index) {
    if (!child) {
        throw std::logic_error("Node::insertChild needs a node");
    }
    if (child->parent_ != nullptr) {
        throw std::logic_error("Node::insertChild: the node already has a parent");
    }
    // isDescendantOf starts at the parent and so does not count the node itself, hence the second
    // test. A cycle would make nodes own each other and leave the upward walks, such as root,
    // without an end.
    if (isDescendantOf(*child) || child.get() == this) {
        throw std::logic_error("Node::insertChild: a node cannot become its own descendant");
    }
    child->parent_ = this;
    // The reference is taken while `child` still holds the node; the insert below empties it.
    Node& added = *child;
    // With three children, an index of 9 becomes 3 and appends.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    return added;
}

std::unique_ptr<Node> Node::removeFromParent() {
    if (parent_ == nullptr) {
        return nullptr;
    }
    auto& siblings = parent_->children_;
    // The search result is used without an end check, because a node with a parent_ is held in
    // that parent's children_.
    const auto it =
        std::find_if(siblings.begin(), siblings.end(),
                     [this](const std::unique_ptr<Node>& n) { return n.get() == this; });
    // Ownership has to leave the vector before the erase, which would otherwise destroy this very
    // node. A caller that drops the returned pointer destroys the node and its subtree.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    return self;
}

// Destroys the children and their subtrees, where removeFromParent hands a node over alive.
// Pointers or references to them dangle afterwards.
void Node::removeAllChildren() {
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
    children_.clear();
}

// Ends because insertChild refuses cycles; a node without a parent is its own root.
Node& Node::root() {
    Node* node = this;
    while (node->parent_ != nullptr) {
        node = node->parent_;
    }
    return *node;
}

const Node& Node::root() const {
    return const_cast<Node*>(this)->root();
}

bool Node::isDescendantOf(const Node& ancestor) const {
    for (const Node* node = parent_; node != nullptr; node = node->parent_) {
        if (node == &ancestor) {
            return true;
        }
    }
    return false;
}

// Each child is compared before its own subtree, and that subtree before the next sibling. With
// children A and X, where A also holds an X, the recursive search returns the X under A and the
// direct search returns the sibling.
const Node* Node::childNode(std::string_view wanted, bool recursively) const {
    for (const auto& child : children_) {
        if (child->name == wanted) {
            return child.get();
        }
        if (recursively) {
            if (const Node* found = child->childNode(wanted, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

Node* Node::childNode(std::string_view wanted, bool recursively) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting the result back is sound because the call began on a non-const node.
    return const_cast<Node*>(std::as_const(*this).childNode(wanted, recursively));
}

// A false result stops the descent at that node only: the recursive call returns nothing, so
// siblings are still visited. Children appended during the walk are visited in it too.
void Node::visit(const std::function<bool(Node&)>& visitor) {
    if (!visitor(*this)) {
        return;
    }
    // Indexing keeps the walk valid if the visitor appends children.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i]->visit(visitor);
    }
}

void Node::visit(const std::function<bool(const Node&)>& visitor) const {
    if (!visitor(*this)) {
        return;
    }
    for (const auto& child : children_) {
        // unique_ptr yields a non-const Node even in a const method, so as_const is needed to name
        // this overload.
        std::as_const(*child).visit(visitor);
    }
}

// The pivot's inverse acts first, so the pivot's origin lands on `position`. With a pivot
// translated by (1, 0, 0) and position (5, 0, 0), the local point (1, 0, 0) goes to the origin and
// then to (5, 0, 0).
Matrix4 Node::localTransform() const {
    const Matrix4 own = Matrix4::compose(position, orientation, scale);
    return isIdentity(pivot) ? own : own * pivot.inverse();
}

// Multiplying by the pivot cancels the inverse that localTransform appends. Only translation,
// rotation and scale are stored, so a matrix with shear does not read back unchanged.
void Node::setLocalTransform(const Matrix4& transform) {
    const Matrix4 own = isIdentity(pivot) ? transform : transform * pivot;
    own.decompose(position, orientation, scale);
}

Matrix4 Node::worldTransform() const {
    const Matrix4 local = localTransform();
    return parent_ == nullptr ? local : parent_->worldTransform() * local;
}

// The parent's matrix already has its constraints applied when it is multiplied in, so a child
// turns with a billboarded parent before its own constraint is considered.
Matrix4 Node::worldTransform(const PointOfView& view) const {
    const Matrix4 local = localTransform();
    const Matrix4 unconstrained =
        parent_ == nullptr ? local : parent_->worldTransform(view) * local;
    return constrainedWorldTransform(unconstrained, view);
}

Matrix4 Node::constrainedWorldTransform(const Matrix4& unconstrained,
                                        const PointOfView& view) const {
    Matrix4 world = unconstrained;
    // The billboard step comes first and keeps translation and scale, so the screen-size step
    // below measures the same depth with or without it. A mask with neither the x nor the y bit
    // changes nothing.
    if (billboard && billboard->freeAxes != 0) {
        const Vector3 eye = view.worldTransform.translationPart();
        const Vector3 here = world.translationPart();
        const std::uint8_t axes = billboard->freeAxes;
        const bool freeX = (axes & billboardAxisX) != 0;
        const bool freeY = (axes & billboardAxisY) != 0;
        if (freeX && freeY) {
            // Parallel to the image plane: take the camera's orientation.
            world = withRotation(world, view.worldTransform.rotationPart());
        } else if (freeY) {
            const Vector3 toEye = eye - here;
            // With the eye straight above or below there is no heading to turn to, so the rotation
            // stays as it was.
            if (toEye.x != 0 || toEye.z != 0) {
                // Turns the node's +z axis towards the eye about the world's y axis: an eye offset
                // of (1, 0, 0) gives 90 degrees, which carries +z onto +x. The rotation inherited
                // from the node and its ancestors is replaced, not added to.
                const float yaw = std::atan2(toEye.x, toEye.z);
                world = withRotation(world, Quaternion::fromAxisAngle({0, 1, 0}, yaw));
            }
        } else if (freeX) {
            const Vector3 toEye = eye - here;
            if (toEye.y != 0 || toEye.z != 0) {
                // The sign follows from a positive turn about x carrying +z towards -y: an eye
                // offset of (0, 1, 0) gives -90 degrees, which carries +z onto +y.
                const float pitch = std::atan2(-toEye.y, toEye.z);
                world = withRotation(world, Quaternion::fromAxisAngle({1, 0, 0}, pitch));
            }
        }
    }
    if (screenSize > 0) {
        const Vector3 forward = view.worldTransform.transformDirection({0, 0, -1}).normalized();
        const float depth =
            dot(world.translationPart() - view.worldTransform.translationPart(), forward);
        // Depth is measured along the viewing direction, not as straight distance. A node level
        // with or behind the camera keeps its ordinary scale.
        if (depth > 0) {
            const float halfAngle = view.fieldOfViewDegrees * 3.14159265358979f / 360.0f;
            // The viewport's height at this depth is 2 * depth * tan(halfAngle). For 60 degrees,
            // depth 10 and screenSize 0.1 that is about 11.55, so s is about 1.155 world units.
            const float s = screenSize * 2 * depth * std::tan(halfAngle);
            const Vector3 current = world.scalePart();
            const float factors[3] = {current.x, current.y, current.z};
            for (int column = 0; column < 3; ++column) {
                // Dividing by the present length gives each axis the length s, whatever scale the
                // node or its ancestors had. An axis without a positive length gets 0 instead of a
                // division by zero. The translation column is left alone.
                const float f = factors[column] > 0 ? s / factors[column] : 0;
                for (int row = 0; row < 3; ++row) {
                    world.at(row, column) *= f;
                }
            }
        }
    }
    return world;
}

Vector3 Node::worldPosition() const {
    return worldTransform().translationPart();
}

// Multiplies the orientation fields alone, so scale and pivot do not enter. Normalizing each one
// keeps their lengths from building up along the chain.
Quaternion Node::worldOrientation() const {
    Quaternion q = orientation.normalized();
    for (const Node* node = parent_; node != nullptr; node = node->parent_) {
        q = node->orientation.normalized() * q;
    }
    return q;
}

void Node::setWorldPosition(Vector3 target) {
    const Vector3 inParent =
        parent_ == nullptr ? target : parent_->worldTransform().inverse().transformPoint(target);
    // The node's origin sits at `position` plus whatever offset the pivot causes under the present
    // rotation and scale. With a pivot translated by (1, 0, 0), no rotation and unit scale, that
    // offset is (-1, 0, 0), so a target of (5, 0, 0) in the parent needs position (6, 0, 0).
    const Matrix4 rest = isIdentity(pivot)
                             ? Matrix4::identity()
                             : Matrix4::compose({}, orientation, scale) * pivot.inverse();
    position = inParent - rest.translationPart();
}

void Node::setWorldOrientation(Quaternion target) {
    orientation = parent_ == nullptr ? target : parent_->worldOrientation().inverse() * target;
}

Vector3 Node::convertPositionTo(Vector3 p, const Node* other) const {
    return convertedBetween(this, other, p, transformedPoint);
}

// The same conversion as convertPositionTo with its two ends swapped.
Vector3 Node::convertPositionFrom(Vector3 p, const Node* other) const {
    return convertedBetween(other, this, p, transformedPoint);
}

Vector3 Node::convertVectorTo(Vector3 v, const Node* other) const {
    return convertedBetween(this, other, v, transformedDirection);
}

Vector3 Node::convertVectorFrom(Vector3 v, const Node* other) const {
    return convertedBetween(other, this, v, transformedDirection);
}

bool Node::isHiddenInTree() const {
    for (const Node* node = this; node != nullptr; node = node->parent_) {
        if (node->isHidden) {
            return true;
        }
    }
    return false;
}

float Node::opacityInTree() const {
    float result = 1;
    for (const Node* node = this; node != nullptr; node = node->parent_) {
        // Clamping at each level keeps an ancestor's opacity of 2 from cancelling a child's 0.5.
        result *= std::clamp(node->opacity, 0.0f, 1.0f);
    }
    return result;
}

Box Node::boundingBox() const {
    return geometry ? geometry->boundingBox() : Box{};
}

// The flag of the node asked is not consulted, only those below it, and a skipped child takes its
// whole subtree along. Boxes climb through localTransform, so billboard and screen-size effects
// are not included.
Box Node::subtreeBoundingBox(bool includeHidden) const {
    Box result = boundingBox();
    for (const auto& child : children_) {
        if (!includeHidden && child->isHidden) {
            continue;
        }
        result.extend(
            child->subtreeBoundingBox(includeHidden).transformed(child->localTransform()));
    }
    return result;
}

// The constructor gives the copy a fresh id. Fields are copied one by one, so a new public field
// of Node has to be added here or clones lose it.
std::unique_ptr<Node> Node::clone(CloneOptions options) const {
    auto copy = std::make_unique<Node>(name);
    copy->position = position;
    copy->orientation = orientation;
    copy->scale = scale;
    copy->pivot = pivot;
    copy->isHidden = isHidden;
    copy->opacity = opacity;
    copy->renderingOrder = renderingOrder;
    copy->castsShadow = castsShadow;
    copy->categoryMask = categoryMask;
    if (geometry && options.copyGeometries) {
        copy->geometry = geometry->copy(options.copyMaterials);
    } else {
        copy->geometry = geometry;
    }
    copy->light = light;
    copy->camera = camera;
    copy->reflectionProbe = reflectionProbe;
    copy->billboard = billboard;
    copy->isOverlay = isOverlay;
    copy->screenSize = screenSize;
    for (const auto& child : children_) {
        copy->addChild(child->clone(options));
    }
    return copy;
}

}  // namespace mirel::engine
