#pragma once

#include <map>
#include <optional>

#include "Mirel/Engine/Vector3.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelEntry.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"

namespace mirel::engine {
class Node;
}

namespace mirel::canvas {

// Where the directional labels sit around a device and how large their text is. The device is
// measured in the space of its "Screen" node when it has one with geometry (else its own), with
// label and authored shadow nodes left out; a gap and a text scale follow from its largest side,
// and every position is expressed in the space of the device node's parent, under which the
// label container hangs. Reads the scene graph only; unusable input gives nothing.
namespace WorkspaceSceneLabelLayout {

inline constexpr float kReferenceExtent = 14.408079f;
inline constexpr float kGapFactor = 0.91f;
inline constexpr float kTextScaleFactor = 0.1f;

struct Frame {
    engine::Node* parentNode = nullptr;
    std::map<scene::SceneDirectionalLabelSlot, engine::Vector3> positions;
    float textScale = 0;
    engine::Node* layoutNode = nullptr;
};

// The layout of the device node, which must lie in the root's subtree and have a parent there.
std::optional<Frame> frame(engine::Node& deviceNode, engine::Node& rootNode);

// The entry's own position ("mirelSourcePosition" x and y in the measured node's space) when it
// carries a usable one, else its slot's position; nothing when its own position does not convert
// to finite coordinates.
std::optional<engine::Vector3> position(const scene::SceneDirectionalLabelEntry& entry,
                                        const Frame& frame);

}  // namespace WorkspaceSceneLabelLayout

}  // namespace mirel::canvas
