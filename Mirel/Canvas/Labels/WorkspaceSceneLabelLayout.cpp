/*
 * Measures the geometry under a device node and derives from it eight label positions and a text
 * scale, then finds the point for a single label entry. frame() picks the node to measure,
 * collects bounds in that node's space, turns them upright, lays out the slots and converts them
 * to the parent's space. position() works on the finished Frame, whose node pointers are not
 * owned, so those nodes must outlive it. Input that is non-finite, too small or without countable
 * geometry ends in an empty optional.
 */
#include "Mirel/Canvas/Labels/WorkspaceSceneLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas::WorkspaceSceneLabelLayout {

namespace {

using scene::SceneDirectionalLabelSlot;

constexpr std::string_view kScreenNodeName = "Screen";
constexpr std::string_view kShadowNodeName = "Shadows";
constexpr std::string_view kLabelContainerName = "MirelDirectionalLabels";
constexpr std::string_view kSourcePositionKey = "mirelSourcePosition";
// Extents must be strictly above this, both in the layout node's own space and after conversion to
// the parent's space.
constexpr float kMinimumLabelSize = 0.0001f;

bool isFinitePoint(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Only the one node the lookup returns is tested: if it has no geometry, the device node itself is
// measured.
engine::Node& preferredLayoutNode(engine::Node& deviceNode) {
    if (deviceNode.name == kScreenNodeName && deviceNode.geometry) {
        return deviceNode;
    }
    if (engine::Node* screen = deviceNode.childNode(kScreenNodeName, true);
        screen != nullptr && screen->geometry) {
        return *screen;
    }
    return deviceNode;
}

// The walk starts at the node itself and runs up past the measured node to the top of the graph,
// so a matching name on either counts.
bool hasNamedAncestor(const engine::Node& node, std::string_view name) {
    for (const engine::Node* each = &node; each != nullptr; each = each->parent()) {
        if (each->name == name) {
            return true;
        }
    }
    return false;
}

struct LabelBounds {
    engine::Vector3 minimum;
    engine::Vector3 maximum;
};

// Gives the box, in the space of `reference`, around the countable geometry under `node`. One
// non-finite box or corner voids the whole result, since a partial box would place the labels
// wrongly.
std::optional<LabelBounds> geometryBounds(const engine::Node& node, const engine::Node& reference) {
    constexpr float big = std::numeric_limits<float>::infinity();
    // The inverted infinite box lets the first corner replace both ends. It must not leave the
    // function unfilled, which `found` ensures.
    LabelBounds bounds{{big, big, big}, {-big, -big, -big}};
    bool found = false;
    bool finite = true;
    node.visit([&](const engine::Node& each) {
        if (!finite) {
            return false;
        }
        if (!each.geometry || hasNamedAncestor(each, kLabelContainerName) ||
            hasNamedAncestor(each, kShadowNodeName)) {
            return true;
        }
        const auto& box = each.geometry->boundingBox();
        if (!isFinitePoint(box.minimum) || !isFinitePoint(box.maximum)) {
            finite = false;
            return false;
        }
        // The corners are converted one by one because a rotation between the two spaces can make
        // a corner other than the box's own minimum or maximum the extreme one.
        for (const auto& corner : box.corners()) {
            const engine::Vector3 p = each.convertPositionTo(corner, &reference);
            if (!isFinitePoint(p)) {
                finite = false;
                return false;
            }
            bounds.minimum = engine::min(bounds.minimum, p);
            bounds.maximum = engine::max(bounds.maximum, p);
        }
        found = true;
        return true;
    });
    if (!finite || !found) {
        return std::nullopt;
    }
    return bounds;
}

// Works in the upright space, on the plane z = 0. With minimum (-1, -2), maximum (1, 2), centre
// (0, 0) and g 0.5, top is (0, 2.5), rightTop (1.5, 1.5) and rightBottom (1.5, -2): the upper side
// slots drop by g, the lower ones stay level with the bottom edge.
std::map<SceneDirectionalLabelSlot, engine::Vector3> positions(engine::Vector3 minimum,
                                                               engine::Vector3 maximum,
                                                               engine::Vector3 c, float g) {
    return {
        {SceneDirectionalLabelSlot::top, {c.x, maximum.y + g, 0}},
        {SceneDirectionalLabelSlot::rightTop, {maximum.x + g, maximum.y - g, 0}},
        {SceneDirectionalLabelSlot::rightCenter, {maximum.x + g, c.y, 0}},
        {SceneDirectionalLabelSlot::rightBottom, {maximum.x + g, minimum.y, 0}},
        {SceneDirectionalLabelSlot::bottom, {c.x, minimum.y - g, 0}},
        {SceneDirectionalLabelSlot::leftBottom, {minimum.x - g, minimum.y, 0}},
        {SceneDirectionalLabelSlot::leftCenter, {minimum.x - g, c.y, 0}},
        {SceneDirectionalLabelSlot::leftTop, {minimum.x - g, maximum.y - g, 0}},
    };
}

// The quarter turns (counter-clockwise as seen, 0 to 3) the layout node lies turned within the
// device, as a video in landscape turns the device's body and screen sideways.
int quarterTurnsWithin(const engine::Node& layoutNode, const engine::Node& deviceNode) {
    if (&layoutNode == &deviceNode) {
        return 0;
    }
    const engine::Vector3 up = layoutNode.convertVectorTo({0, 1, 0}, &deviceNode);
    // A screen facing up or down has no turn to read in the device's plane.
    if (!isFinitePoint(up) || !(std::hypot(up.x, up.y) > 0.5f * up.length())) {
        return 0;
    }
    // An `up` of (-1, 0) gives atan2(1, 0), a quarter of a circle, hence 1; (1, 0) gives -1, which
    // the modulo brings to 3. Angles in between go to the nearest quarter.
    const double quarters = std::atan2(-up.x, up.y) / (std::numbers::pi / 2);
    return static_cast<int>((std::lround(quarters) % 4 + 4) % 4);
}

// `p` turned in its x-y plane by `turns` quarter turns counter-clockwise.
engine::Vector3 turnedBy(engine::Vector3 p, int turns) {
    // Negative turns are allowed, so turning by `-turns` undoes `turns`: (1, 0) turned by 1 is (0,
    // 1), and -1, taken as 3, brings it back to (1, 0).
    switch ((turns % 4 + 4) % 4) {
        case 1:
            return {-p.y, p.x, p.z};
        case 2:
            return {-p.x, -p.y, p.z};
        case 3:
            return {p.y, -p.x, p.z};
        default:
            return p;
    }
}

bool isInSubtree(const engine::Node& node, const engine::Node& root) {
    return &node == &root || node.isDescendantOf(root);
}

}  // namespace

std::optional<Frame> frame(engine::Node& deviceNode, engine::Node& rootNode) {
    engine::Node* parent = deviceNode.parent();
    // A device that is the root itself is refused too, because its parent then lies outside the
    // root's subtree.
    if (!isInSubtree(deviceNode, rootNode) || parent == nullptr ||
        !isInSubtree(*parent, rootNode)) {
        return std::nullopt;
    }
    engine::Node& layoutNode = preferredLayoutNode(deviceNode);
    const auto measured = geometryBounds(layoutNode, layoutNode);
    if (!measured) {
        return std::nullopt;
    }
    // The slots are placed as the device is seen: a screen turned within the device is measured
    // turned back, so its top label stays above it and its side labels beside it.
    const int turns = quarterTurnsWithin(layoutNode, deviceNode);
    // Two opposite corners are enough, as a quarter turn keeps the box aligned to the axes, but
    // their coordinates must be sorted again: (0, 0) and (2, 5) turned once become (0, 0) and (-5,
    // 2), so the box runs from (-5, 0) to (0, 2).
    const engine::Vector3 turnedMinimum = turnedBy(measured->minimum, turns);
    const engine::Vector3 turnedMaximum = turnedBy(measured->maximum, turns);
    const LabelBounds bounds{engine::min(turnedMinimum, turnedMaximum),
                             engine::max(turnedMinimum, turnedMaximum)};
    const auto inLayoutSpace = [turns](engine::Vector3 v) { return turnedBy(v, -turns); };
    const engine::Vector3 size = bounds.maximum - bounds.minimum;
    const float h = std::max({size.x, size.y, size.z});
    // Each extent is turned back and converted separately, so that a scale differing by axis
    // between the layout node and the parent acts on the right side.
    const float lx = layoutNode.convertVectorTo(inLayoutSpace({size.x, 0, 0}), parent).length();
    const float ly = layoutNode.convertVectorTo(inLayoutSpace({0, size.y, 0}), parent).length();
    const float lz = layoutNode.convertVectorTo(inLayoutSpace({0, 0, size.z}), parent).length();
    const float largest = std::max({lx, ly, lz});
    // Depth may be zero, as for a flat screen, so z only has to be finite. The `!(a > b)` form
    // rejects NaN as well.
    if (!(size.x > kMinimumLabelSize) || !(size.y > kMinimumLabelSize) || !std::isfinite(h) ||
        !(h > kMinimumLabelSize) || !std::isfinite(lx) || !(lx > kMinimumLabelSize) ||
        !std::isfinite(ly) || !(ly > kMinimumLabelSize) || !std::isfinite(lz) ||
        !(largest > kMinimumLabelSize)) {
        return std::nullopt;
    }
    // The gap is in layout space and is converted along with the points, whereas the text scale
    // comes from lengths already in the parent's space. An extent equal to kReferenceExtent gives
    // a gap of 0.91 and a scale of 0.1, half of it 0.455 and 0.05.
    const float gap = h / kReferenceExtent * kGapFactor;
    const engine::Vector3 center = (bounds.minimum + bounds.maximum) * 0.5f;
    Frame result;
    result.parentNode = parent;
    result.layoutNode = &layoutNode;
    result.textScale = largest / kReferenceExtent * kTextScaleFactor;
    result.positions = positions(bounds.minimum, bounds.maximum, center, gap);
    for (auto& [slot, point] : result.positions) {
        // The turn is undone before the conversion, because convertPositionTo() expects the layout
        // node's real axes.
        point = inLayoutSpace(point);
        if (&layoutNode != parent) {
            point = layoutNode.convertPositionTo(point, parent);
        }
        if (!isFinitePoint(point)) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<engine::Vector3> position(const scene::SceneDirectionalLabelEntry& entry,
                                        const Frame& frame) {
    const auto* source = entry.extensionFields.find(kSourcePositionKey);
    const auto* object = source != nullptr ? source->object() : nullptr;
    if (object != nullptr && !object->empty()) {
        const auto coordinate = [&](std::string_view key) -> std::optional<float> {
            const auto* value = object->find(key);
            const auto number = value != nullptr ? value->doubleValue() : std::nullopt;
            // Checked again as a float, since a finite double such as 1e300 does not fit in one.
            if (!number || !std::isfinite(*number) || !std::isfinite(static_cast<float>(*number))) {
                return std::nullopt;
            }
            return static_cast<float>(*number);
        };
        const auto x = coordinate("x");
        const auto y = coordinate("y");
        // Both coordinates are needed; with one missing or unusable the slot decides. The point is
        // taken in the layout node's own axes, without the quarter turns applied to the slots.
        if (x && y) {
            engine::Vector3 point{*x, *y, 0};
            if (frame.layoutNode != frame.parentNode) {
                point = frame.layoutNode->convertPositionTo(point, frame.parentNode);
            }
            if (!isFinitePoint(point)) {
                return std::nullopt;
            }
            return point;
        }
    }
    // A Frame not filled by frame() has no slots, and the lookup then yields nothing.
    const auto slot = frame.positions.find(entry.slot);
    if (slot == frame.positions.end()) {
        return std::nullopt;
    }
    return slot->second;
}

}  // namespace mirel::canvas::WorkspaceSceneLabelLayout
