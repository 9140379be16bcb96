#include "Mirel/Canvas/Labels/WorkspaceSceneLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
constexpr float kMinimumLabelSize = 0.0001f;

bool isFinitePoint(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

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

std::optional<LabelBounds> geometryBounds(const engine::Node& node, const engine::Node& reference) {
    constexpr float big = std::numeric_limits<float>::infinity();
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

bool isInSubtree(const engine::Node& node, const engine::Node& root) {
    return &node == &root || node.isDescendantOf(root);
}

}  // namespace

std::optional<Frame> frame(engine::Node& deviceNode, engine::Node& rootNode) {
    engine::Node* parent = deviceNode.parent();
    if (!isInSubtree(deviceNode, rootNode) || parent == nullptr ||
        !isInSubtree(*parent, rootNode)) {
        return std::nullopt;
    }
    engine::Node& layoutNode = preferredLayoutNode(deviceNode);
    const auto bounds = geometryBounds(layoutNode, layoutNode);
    if (!bounds) {
        return std::nullopt;
    }
    const engine::Vector3 size = bounds->maximum - bounds->minimum;
    const float h = std::max({size.x, size.y, size.z});
    const float lx = layoutNode.convertVectorTo({size.x, 0, 0}, parent).length();
    const float ly = layoutNode.convertVectorTo({0, size.y, 0}, parent).length();
    const float lz = layoutNode.convertVectorTo({0, 0, size.z}, parent).length();
    const float largest = std::max({lx, ly, lz});
    if (!(size.x > kMinimumLabelSize) || !(size.y > kMinimumLabelSize) || !std::isfinite(h) ||
        !(h > kMinimumLabelSize) || !std::isfinite(lx) || !(lx > kMinimumLabelSize) ||
        !std::isfinite(ly) || !(ly > kMinimumLabelSize) || !std::isfinite(lz) ||
        !(largest > kMinimumLabelSize)) {
        return std::nullopt;
    }
    const float gap = h / kReferenceExtent * kGapFactor;
    const engine::Vector3 center = (bounds->minimum + bounds->maximum) * 0.5f;
    Frame result;
    result.parentNode = parent;
    result.layoutNode = &layoutNode;
    result.textScale = largest / kReferenceExtent * kTextScaleFactor;
    result.positions = positions(bounds->minimum, bounds->maximum, center, gap);
    for (auto& [slot, point] : result.positions) {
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
            if (!number || !std::isfinite(*number) || !std::isfinite(static_cast<float>(*number))) {
                return std::nullopt;
            }
            return static_cast<float>(*number);
        };
        const auto x = coordinate("x");
        const auto y = coordinate("y");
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
    const auto slot = frame.positions.find(entry.slot);
    if (slot == frame.positions.end()) {
        return std::nullopt;
    }
    return slot->second;
}

}  // namespace mirel::canvas::WorkspaceSceneLabelLayout
