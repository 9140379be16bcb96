/*
 * Builds the gizmo's node tree from engine shapes and afterwards restyles and mirrors that same
 * tree in place. Each handle is a child of the root whose name is a shared prefix plus the
 * handle's text, and the lookup from node to handle parses that name, so names must keep this
 * form. The update functions walk the root's children through this lookup and pass over those that
 * do not resolve. Hit shapes are told from drawn ones by their colour write mask alone. A separate
 * function makes the ribbon mesh for a turn, using the same arc radius and angle directions as the
 * rest.
 */
#include "Mirel/Canvas/Live/Gizmo/WorkspaceDeviceTransformGizmo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::canvas {

namespace {

using engine::Color;
using engine::Vector3;
using Handle = WorkspaceDeviceTransformHandle;

// Both conversions read this one table, so text written into a node name parses back to the same
// handle. A new handle needs a row here as well as an enum value.
constexpr std::array<std::pair<Handle, std::string_view>, 6> kRawValues{{
    {Handle::translateX, "translateX"},
    {Handle::translateY, "translateY"},
    {Handle::translateZ, "translateZ"},
    {Handle::rotateX, "rotateX"},
    {Handle::rotateY, "rotateY"},
    {Handle::rotateZ, "rotateZ"},
}};

Color withAlpha(Color color, float alpha) {
    color.alpha = alpha;
    return color;
}

// The empty colour write mask keeps the shape out of the picture and also marks it for
// updateVisibleMaterials, which would otherwise recolour it. With depth writes off it cannot hide
// anything drawn later.
std::shared_ptr<engine::Material> invisibleHitMaterial() {
    auto material = engine::Material::make("MirelTransformHitShape");
    material->lightingModel = engine::LightingModel::constant;
    material->baseColor = engine::MaterialProperty::ofColor(Color::clear());
    material->colorWriteMask = engine::colorMaskNone;
    material->readsFromDepthBuffer = false;
    material->writesToDepthBuffer = false;
    return material;
}

// Gives every node the arrows' rendering order, so an arc has to replace it after this call.
// material() is called for each node instead of sharing one, because restyling writes into the
// materials in place.
void configure(engine::Node& node, Color color) {
    node.categoryMask = WorkspaceDeviceTransformGizmo::kGizmoCategory;
    node.renderingOrder = WorkspaceDeviceTransformGizmo::kArrowRenderingOrder;
    node.castsShadow = false;
    if (node.geometry) {
        node.geometry->materials = {WorkspaceDeviceTransformGizmo::material(color, 1)};
    }
}

std::unique_ptr<engine::Node> part(std::shared_ptr<engine::Geometry> geometry, Vector3 position,
                                   engine::Quaternion orientation) {
    auto node = engine::Node::make();
    node->geometry = std::move(geometry);
    node->position = position;
    node->orientation = orientation;
    return node;
}

}  // namespace

std::string_view toString(WorkspaceDeviceTransformHandle handle) {
    for (const auto& [value, text] : kRawValues) {
        if (value == handle) {
            return text;
        }
    }
    // Reached for a value outside the table. A name built from this empty text does not parse back
    // to a handle.
    return {};
}

// The match is exact and case-sensitive: "rotateX" is found, while "rotatex" or an empty text
// gives nothing.
std::optional<WorkspaceDeviceTransformHandle> handleFromString(std::string_view text) {
    for (const auto& [value, raw] : kRawValues) {
        if (raw == text) {
            return value;
        }
    }
    return std::nullopt;
}

bool isRotation(WorkspaceDeviceTransformHandle handle) {
    return handle == Handle::rotateX || handle == Handle::rotateY || handle == Handle::rotateZ;
}

engine::Vector3 localAxis(WorkspaceDeviceTransformHandle handle) {
    switch (handle) {
        case Handle::translateX:
        case Handle::rotateX:
            return {1, 0, 0};
        case Handle::translateY:
        case Handle::rotateY:
            return {0, 1, 0};
        case Handle::translateZ:
        case Handle::rotateZ:
            return {0, 0, 1};
    }
    // A value outside the enum still gets a unit vector, so callers can normalise or scale the
    // result.
    return {1, 0, 0};
}

namespace WorkspaceDeviceTransformGizmo {

engine::Color axisColor(WorkspaceDeviceTransformHandle handle) {
    switch (handle) {
        case Handle::translateX:
        case Handle::rotateX:
            return Color::fromSRGB(0.992f, 0.357f, 0.365f);
        case Handle::translateY:
        case Handle::rotateY:
            return Color::fromSRGB(0.063f, 0.89f, 0.682f);
        case Handle::translateZ:
        case Handle::rotateZ:
            return Color::fromSRGB(0.18f, 0.604f, 1);
    }
    return Color::white();
}

engine::Color highlightColor() {
    return Color::fromSRGB(0.941f, 0.737f, 0.137f);
}

// Constant lighting keeps the axis colours the same under any scene lights. The transparency value
// acts as an opacity: 1 is fully drawn, and updateVisibleMaterials later writes its opacity into
// the same field. The 0.35 emission alpha is repeated there too, so change both together.
std::shared_ptr<engine::Material> material(engine::Color color, float transparency) {
    auto material = engine::Material::make("MirelTransformGizmo");
    material->lightingModel = engine::LightingModel::constant;
    material->baseColor = engine::MaterialProperty::ofColor(color);
    material->emission = engine::MaterialProperty::ofColor(withAlpha(color, 0.35f));
    material->transparency = transparency;
    material->isDoubleSided = true;
    material->readsFromDepthBuffer = false;
    material->writesToDepthBuffer = false;
    return material;
}

// The parts stack end to end along the axis, each placed at the middle of its span. For length 1
// the base cone covers 0 to 0.15, the shaft 0 to 0.78 and the tip 0.78 to 1. The axis must have
// unit length, since the offsets are multiplied by it.
std::unique_ptr<engine::Node> translationAxis(WorkspaceDeviceTransformHandle handle,
                                              engine::Vector3 axis, engine::Color color,
                                              float length) {
    const float l = length;
    auto root = engine::Node::make(std::string(kHandlePrefix) + std::string(toString(handle)));
    root->categoryMask = kGizmoCategory;
    root->castsShadow = false;
    // The shapes stand along Y, so one rotation from Y to the axis serves all four parts.
    const auto q = engine::Quaternion::rotationBetween({0, 1, 0}, axis);

    auto base =
        part(engine::shapes::cone(0.012f * l, 0.075f * l, 0.15f * l), axis * (0.075f * l), q);
    configure(*base, color);
    auto shaft = part(engine::shapes::cylinder(0.012f * l, 0.78f * l, 16), axis * (0.39f * l), q);
    configure(*shaft, color);
    auto tip = part(engine::shapes::cone(0, 0.06f * l, 0.22f * l), axis * (0.89f * l), q);
    configure(*tip, color);
    // Over three times as thick as the shaft (0.04 against 0.012) and just as long, so the thin
    // shaft is easier to hit. It ends at 0.78, where the wider tip cone begins.
    auto hit = part(engine::shapes::cylinder(0.04f * l, 0.78f * l, 12), axis * (0.39f * l), q);
    // The hit node does not go through configure, which would give it a drawn material, so its
    // category and shadow flag are set by hand.
    hit->geometry->materials = {invisibleHitMaterial()};
    hit->categoryMask = kGizmoCategory;
    hit->castsShadow = false;

    root->addChild(std::move(base));
    root->addChild(std::move(shaft));
    root->addChild(std::move(tip));
    root->addChild(std::move(hit));
    return root;
}

// The two axes are normalised so that the radius holds whatever their length. The sweep comes from
// the angles, which lets the hit arc be shorter than the drawn one.
std::shared_ptr<engine::Geometry> quarterTubeGeometry(float radius, float pipeRadius,
                                                      engine::Vector3 startAxis,
                                                      engine::Vector3 endAxis, float startAngle,
                                                      float endAngle) {
    return engine::shapes::tubeArc(radius, pipeRadius, startAxis.normalized(), endAxis.normalized(),
                                   startAngle, endAngle, 32, 8);
}

std::unique_ptr<engine::Node> makeNode() {
    auto root = engine::Node::make(kRootName);
    root->categoryMask = kGizmoCategory;
    root->castsShadow = false;
    root->addChild(
        translationAxis(Handle::translateX, {1, 0, 0}, axisColor(Handle::translateX), 1));
    root->addChild(
        translationAxis(Handle::translateY, {0, 1, 0}, axisColor(Handle::translateY), 1));
    root->addChild(
        translationAxis(Handle::translateZ, {0, 0, 1}, axisColor(Handle::translateZ), 1));

    struct Arc {
        Handle handle;
        Vector3 start;
        Vector3 end;
    };
    // Each pair spans the plane at right angles to the turning axis, in the order where start
    // cross end gives that axis: Y cross Z is X, Z cross X is Y, X cross Y is Z.
    const std::array<Arc, 3> arcs{{
        {Handle::rotateX, {0, 1, 0}, {0, 0, 1}},
        {Handle::rotateY, {0, 0, 1}, {1, 0, 0}},
        {Handle::rotateZ, {1, 0, 0}, {0, 1, 0}},
    }};
    for (const Arc& arc : arcs) {
        auto handleNode =
            engine::Node::make(std::string(kHandlePrefix) + std::string(toString(arc.handle)));
        // This node has no geometry of its own. It carries the name for the lookup and the scale
        // that mirrors both child tubes together.
        handleNode->castsShadow = false;
        auto visible = engine::Node::make();
        visible->geometry = quarterTubeGeometry(0.72f, 0.012f, arc.start, arc.end, 0,
                                                std::numbers::pi_v<float> / 2);
        // At this point the arc's opacity sits in the colour's alpha with a transparency of 1.
        // Once updateAppearance has run, it is held in the transparency instead.
        configure(*visible, withAlpha(axisColor(arc.handle), kArcOpacity));
        // Must come after configure, which has just set the arrows' order. With depth testing off,
        // the order is what ranks arcs against arrows.
        visible->renderingOrder = kArcRenderingOrder;
        auto hit = engine::Node::make();
        // The hit tube is 3.3 times as thick as the drawn one and runs from 5 to 85 degrees. Near
        // the ends the arc meets the arrows: at 5 degrees its centre line is about 0.72 x sin 5 =
        // 0.063 from the axis, just outside the arrow's 0.04 hit radius.
        hit->geometry =
            quarterTubeGeometry(0.72f, 0.0396f, arc.start, arc.end, 0.08726646f, 1.4835298f);
        hit->geometry->materials = {invisibleHitMaterial()};
        hit->categoryMask = kGizmoCategory;
        hit->castsShadow = false;
        handleNode->addChild(std::move(visible));
        handleNode->addChild(std::move(hit));
        root->addChild(std::move(handleNode));
    }
    return root;
}

// The search begins at the node itself, so an unnamed tube or cone resolves through its parent.
// The gizmo root's own name lacks the prefix and therefore gives no handle.
std::optional<WorkspaceDeviceTransformHandle> handle(const engine::Node& node) {
    const std::string_view prefix = kHandlePrefix;
    for (const engine::Node* current = &node; current != nullptr; current = current->parent()) {
        if (current->name.starts_with(prefix)) {
            return handleFromString(std::string_view(current->name).substr(prefix.size()));
        }
    }
    return std::nullopt;
}

// The scale is assigned, not multiplied, so repeated calls do not add up. For the octant (-1, 1,
// 1) the Y and Z arcs flip across X while the X arc stays as it is. A single negative factor
// reverses the triangle winding, which the double-sided material tolerates.
void updateRotationArcOctant(engine::Node& root, WorkspaceDeviceTransformOctant octant) {
    for (const auto& child : root.children()) {
        const auto childHandle = handle(*child);
        if (!childHandle || !isRotation(*childHandle)) {
            continue;
        }
        switch (*childHandle) {
            case Handle::rotateX:
                child->scale = {1, octant.y, octant.z};
                break;
            case Handle::rotateY:
                child->scale = {octant.x, 1, octant.z};
                break;
            // Only rotateZ gets here, because the check above has already skipped the arrows.
            default:
                child->scale = {octant.x, octant.y, 1};
                break;
        }
    }
}

void updateVisibleMaterials(engine::Node& node, engine::Color color, float opacity) {
    node.visit([&](engine::Node& visited) {
        if (visited.geometry) {
            for (const auto& material : visited.geometry->materials) {
                // Leaves hit shapes invisible and unchanged.
                if (!material || material->colorWriteMask == engine::colorMaskNone) {
                    continue;
                }
                material->baseColor = engine::MaterialProperty::ofColor(color);
                material->emission = engine::MaterialProperty::ofColor(withAlpha(color, 0.35f));
                material->transparency = opacity;
            }
        }
        return true;
    });
}

void updateAppearance(engine::Node& root, std::optional<WorkspaceDeviceTransformHandle> hovered,
                      std::optional<WorkspaceDeviceTransformHandle> active) {
    // An active handle takes precedence, so passing over another handle during a drag does not
    // highlight it.
    const auto focused = active ? active : hovered;
    for (const auto& child : root.children()) {
        const auto childHandle = handle(*child);
        if (!childHandle) {
            continue;
        }
        const float base = isRotation(*childHandle) ? kArcOpacity : 1.0f;
        if (focused && *focused == *childHandle) {
            updateVisibleMaterials(*child, highlightColor(), base);
        } else {
            // Dimming depends on an active handle, not on hovering. During a drag an idle arrow
            // drops to 0.32 and an idle arc to 0.78 x 0.32, about 0.25.
            const float opacity = active ? base * kInactiveFactor : base;
            updateVisibleMaterials(*child, axisColor(*childHandle), opacity);
        }
    }
}

// One segment covers about 3.75 degrees. A turn of 1 radian gives 15.28, rounded up to 16; a zero
// turn still gives 4, and turns beyond a full circle stay at 96. Clamping before the cast keeps
// very large angles within the range of int.
int rotationGuideSegmentCount(float deltaRadians) {
    const double count = std::ceil(std::abs(static_cast<double>(deltaRadians)) / 0.06544984);
    return static_cast<int>(std::clamp(count, 4.0, 96.0));
}

// Lays out n + 1 pairs of points, inner then outer, and joins neighbouring pairs with two
// triangles. The count is at least 4, so the division by n is defined. A negative delta sweeps the
// other way and reverses the winding, which is why the material is double-sided.
std::shared_ptr<engine::Geometry> rotationGuideGeometry(WorkspaceDeviceTransformHandle handle,
                                                        float startRadians, float deltaRadians) {
    const int n = rotationGuideSegmentCount(deltaRadians);
    engine::MeshData mesh;
    mesh.positions.reserve(static_cast<std::size_t>(2 * n + 2));
    for (int j = 0; j <= n; ++j) {
        const float theta =
            startRadians + deltaRadians * static_cast<float>(j) / static_cast<float>(n);
        Vector3 direction;
        // These directions invert the atan2 forms in rotationStartAngle, so its result can serve
        // as startRadians. The minus sign for Y makes a growing angle a positive turn about Y.
        switch (handle) {
            case Handle::rotateZ:
                direction = {std::cos(theta), std::sin(theta), 0};
                break;
            case Handle::rotateY:
                direction = {std::cos(theta), 0, -std::sin(theta)};
                break;
            case Handle::rotateX:
                direction = {0, std::cos(theta), std::sin(theta)};
                break;
            default:
                // For an arrow handle every point falls on the origin, so the ribbon has no area.
                direction = {0, 0, 0};
                break;
        }
        // The two edges lie 0.018 either side of the arc radius of 0.72.
        mesh.positions.push_back(direction * 0.702f);
        mesh.positions.push_back(direction * 0.738f);
    }
    engine::GeometryElement element;
    element.indices.reserve(static_cast<std::size_t>(6 * n));
    for (int j = 0; j < n; ++j) {
        const auto i = static_cast<std::uint32_t>(2 * j);
        // For j = 0 this gives 0, 1, 2 and 1, 3, 2, both wound the same way. The last step reaches
        // index 2n + 1, the final point.
        element.indices.insert(element.indices.end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
    }
    mesh.elements.push_back(std::move(element));
    auto geometry = engine::Geometry::make(std::move(mesh));
    auto guideMaterial = engine::Material::make("MirelTransformRotationGuide");
    guideMaterial->lightingModel = engine::LightingModel::constant;
    guideMaterial->baseColor = engine::MaterialProperty::ofColor(highlightColor());
    guideMaterial->emission = engine::MaterialProperty::ofColor(withAlpha(highlightColor(), 0.4f));
    guideMaterial->isDoubleSided = true;
    guideMaterial->readsFromDepthBuffer = false;
    guideMaterial->writesToDepthBuffer = false;
    geometry->materials = {guideMaterial};
    return geometry;
}

}  // namespace WorkspaceDeviceTransformGizmo

}  // namespace mirel::canvas
