#pragma once

#include <memory>

#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class Geometry;

// Generated meshes, centred on the origin, with normals and texture coordinates (v = 0 along
// the image's top row). Round shapes stand along +Y. Each returns one element unless noted.
// Sizes must be finite and non-negative, counts positive; otherwise EngineFailure
// "invalid_shape".
namespace shapes {

// A box of width (x), height (y) and length (z); a positive chamfer radius (clamped to half
// the smallest side) rounds edges and corners with `chamferSegments` steps per quarter circle.
// Six elements: front (+Z), right (+X), back (-Z), left (-X), top (+Y), bottom (-Y).
std::shared_ptr<Geometry> box(float width, float height, float length, float chamferRadius = 0,
                              int chamferSegments = 5);
// A rectangle in the XY plane facing +Z, visible from the front.
std::shared_ptr<Geometry> plane(float width, float height);
std::shared_ptr<Geometry> sphere(float radius, int segmentCount = 48);
// Side, then top and bottom caps as separate elements (a cap of radius 0 is left out).
std::shared_ptr<Geometry> cylinder(float radius, float height, int radialSegments = 48);
std::shared_ptr<Geometry> cone(float topRadius, float bottomRadius, float height,
                               int radialSegments = 48);
// A tube bent along a circular arc of `radius` about the axis start x end. Ring i of
// `arcSegments` + 1 lies in direction start cos a + end sin a, a running from startAngle to
// endAngle; each ring has `sides` vertices at `pipeRadius`. Ends are open.
std::shared_ptr<Geometry> tubeArc(float radius, float pipeRadius, Vector3 startAxis,
                                  Vector3 endAxis, float startAngle, float endAngle,
                                  int arcSegments = 32, int sides = 8);
// A flat band between `innerRadius` and `outerRadius` along the arc start cos a + end sin a,
// a from startAngle over deltaAngle (either sign) in `segments` steps. No normals; meant for
// unlit, double-sided materials.
std::shared_ptr<Geometry> ribbonArc(float innerRadius, float outerRadius, Vector3 startAxis,
                                    Vector3 endAxis, float startAngle, float deltaAngle,
                                    int segments);

}  // namespace shapes

}  // namespace mirel::engine
