#pragma once

#include <memory>

#include "Mirel/Scene/Labels/SceneDirectionalLabelShadow.h"

namespace mirel::engine {
class Geometry;
class Node;
}  // namespace mirel::engine

namespace mirel::canvas {

// A label's drop shadow as drawn: black at `opacity`, softened by `blurRadius` points and
// displaced by (`offsetX`, `offsetY`) points, y up: an angle of 0 moves it right, 90 up.
struct WorkspaceSceneLabelShadowStyle {
    double opacity = 0;
    double blurRadius = 0;
    double offsetX = 0;
    double offsetY = 0;

    static WorkspaceSceneLabelShadowStyle of(const scene::SceneDirectionalLabelShadow& shadow);
    friend bool operator==(const WorkspaceSceneLabelShadowStyle&,
                           const WorkspaceSceneLabelShadowStyle&) = default;
};

// The shadow of an extruded label text, built as a node to hang under the text node (it shares
// the text's space, one unit per point): flat black copies of the text's front face just behind
// its back face, at the shadow's offset. Without blur one copy carries the opacity; with blur
// several faint copies spread around the offset overlap to the full opacity in the middle and
// fade towards the blurred edge. Neither casts shadows nor writes depth.
namespace WorkspaceSceneLabelShadow {

inline constexpr const char* kNamePrefix = "MirelDirectionalLabelShadow:";

// `textGeometry` is the text solid built with `extrusionDepth`; its first element is the front
// face. Throws EngineFailure when the geometry cannot be copied.
std::unique_ptr<engine::Node> make(const std::string& name, const engine::Geometry& textGeometry,
                                   float extrusionDepth,
                                   const WorkspaceSceneLabelShadowStyle& style,
                                   unsigned categoryMask);

}  // namespace WorkspaceSceneLabelShadow

}  // namespace mirel::canvas
