#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Mirel/Engine/PointOfView.h"
#include "Mirel/Engine/Ray.h"
#include "Mirel/Engine/Vector2.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class Node;
class ViewProjection;

struct HitTestOptions {
    // Only nodes whose category mask shares a bit with this one are hit.
    std::uint32_t categoryMask = 0xFFFFFFFFu;
    // Hidden nodes (and their subtrees) are skipped unless this is set.
    bool includeHidden = false;
    // Geometry whose material writes no colour (invisible hit shapes) is hit unless this is off.
    bool includeColorMasked = true;
    // Back faces of single-sided materials are not hit.
    bool cullBackFaces = true;
    // Only the nearest hit is returned.
    bool closestOnly = false;
    // Places billboards and constant-size overlays as seen from this camera; without it nodes
    // are tested at their unconstrained transforms.
    std::optional<PointOfView> pointOfView;
};

// One point where the ray meets geometry.
struct HitResult {
    Node* node = nullptr;
    Vector3 worldPosition;
    Vector3 localPosition;
    Vector3 worldNormal;  // of the triangle's plane, unit length, facing the ray's origin side
    float distance = 0;   // from the ray's origin, in world units
    std::size_t elementIndex = 0;
    std::size_t faceIndex = 0;
    Vector2 textureCoordinates;  // interpolated; zero when the mesh has none
};

// A rectangle in viewport pixels (top-left origin, y downward).
struct ScreenRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Ray casting against the scene graph on the CPU, through each geometry's bounding volume
// hierarchy.
class HitTester {
public:
    // Hits along a world-space ray through the subtree of `root`, nearest first.
    static std::vector<HitResult> hitTest(Node& root, const Ray& worldRay,
                                          const HitTestOptions& options = {});
    // Hits under a viewport point: the ray from the camera through the point, with billboards
    // placed for that camera.
    static std::vector<HitResult> hitTest(Node& root, const ViewProjection& projection,
                                          Vector2 viewportPoint, HitTestOptions options = {});

    // The viewport rectangle covered by the projected corners of the bounding boxes of the
    // node and every node below it that has geometry (hidden ones included); corners that do
    // not project to finite points at or before the far plane are left out. Absent when no
    // corner counts.
    static std::optional<ScreenRect> projectedBounds(const Node& node,
                                                     const ViewProjection& projection);
};

}  // namespace mirel::engine
