#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {
class Geometry;
class Node;
struct Material;
}  // namespace mirel::engine

namespace mirel::canvas {

// The six handles of the transform gizmo: arrows that move the device along its own axes and
// quarter arcs that turn it about them. The raw values end the handle nodes' names.
enum class WorkspaceDeviceTransformHandle {
    translateX,
    translateY,
    translateZ,
    rotateX,
    rotateY,
    rotateZ
};

std::string_view toString(WorkspaceDeviceTransformHandle handle);
std::optional<WorkspaceDeviceTransformHandle> handleFromString(std::string_view text);
bool isRotation(WorkspaceDeviceTransformHandle handle);
// The device's own axis the handle moves along or turns about.
engine::Vector3 localAxis(WorkspaceDeviceTransformHandle handle);

// Which side of each of the gizmo's planes its arcs lie on: +1 or -1 per axis.
struct WorkspaceDeviceTransformOctant {
    float x = 1;
    float y = 1;
    float z = 1;
    friend bool operator==(const WorkspaceDeviceTransformOctant&,
                           const WorkspaceDeviceTransformOctant&) = default;
};

// Builds and restyles the gizmo drawn over the selected device: three arrows and three quarter
// arcs in the axis colours, each with a wider invisible hit shape, drawn over the devices (no
// depth test) in category 32. Stateless; the canvas coordinator places the gizmo.
namespace WorkspaceDeviceTransformGizmo {

inline constexpr const char* kRootName = "MirelTransformGizmo";
inline constexpr const char* kHandlePrefix = "MirelTransformHandle:";
inline constexpr const char* kBaselineGuideName = "MirelTransformBaselineGuide";
inline constexpr const char* kRotationGuideName = "MirelTransformRotationGuide";
inline constexpr std::uint32_t kGizmoCategory = 32;
inline constexpr std::uint32_t kGuidanceCategory = 64;
inline constexpr int kArcRenderingOrder = 500;
inline constexpr int kArrowRenderingOrder = 510;
inline constexpr int kGuideRenderingOrder = 520;
inline constexpr float kArcOpacity = 0.78f;
inline constexpr float kInactiveFactor = 0.32f;

engine::Color axisColor(WorkspaceDeviceTransformHandle handle);
engine::Color highlightColor();

// A new gizmo root with its six handles (X, Y, Z arrows, then the X, Y, Z arcs).
std::unique_ptr<engine::Node> makeNode();
// The handle a node belongs to: the first node up the parent chain named with the handle
// prefix, its rest parsed as a handle (absent when it is not one; the search stops there).
std::optional<WorkspaceDeviceTransformHandle> handle(const engine::Node& node);
std::shared_ptr<engine::Material> material(engine::Color color, float transparency);
std::unique_ptr<engine::Node> translationAxis(WorkspaceDeviceTransformHandle handle,
                                              engine::Vector3 axis, engine::Color color,
                                              float length);
std::shared_ptr<engine::Geometry> quarterTubeGeometry(float radius, float pipeRadius,
                                                      engine::Vector3 startAxis,
                                                      engine::Vector3 endAxis, float startAngle,
                                                      float endAngle);
// Mirrors each arc to the octant's side of its plane (arrows are not touched).
void updateRotationArcOctant(engine::Node& root, WorkspaceDeviceTransformOctant octant);
// Colours and opacities: the active handle (else the hovered one) in the highlight colour; while
// a handle is active every other one is dimmed.
void updateAppearance(engine::Node& root, std::optional<WorkspaceDeviceTransformHandle> hovered,
                      std::optional<WorkspaceDeviceTransformHandle> active);
// Sets colour and opacity on every drawn material below the node (hit shapes are skipped).
void updateVisibleMaterials(engine::Node& node, engine::Color color, float opacity);
// The flat ribbon that shows a rotation in progress, straddling the arc radius.
std::shared_ptr<engine::Geometry> rotationGuideGeometry(WorkspaceDeviceTransformHandle handle,
                                                        float startRadians, float deltaRadians);
// The segment count of a rotation guide for a delta angle.
int rotationGuideSegmentCount(float deltaRadians);

}  // namespace WorkspaceDeviceTransformGizmo

}  // namespace mirel::canvas
