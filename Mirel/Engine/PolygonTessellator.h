#pragma once

#include <cstdint>
#include <vector>

#include "Mirel/Engine/FontFace.h"
#include "Mirel/Engine/Vector2.h"

namespace mirel::engine {

// Triangles filling a set of contours under the non-zero winding rule (overlapping and
// self-intersecting contours as fonts draw them), each counter-clockwise.
struct PolygonTriangulation {
    std::vector<Vector2> vertices;
    std::vector<std::uint32_t> indices;
};

// Tessellates with the GLU tessellator, which splits crossing edges where needed.
PolygonTriangulation tessellatePolygons(const std::vector<Contour>& contours);

}  // namespace mirel::engine
