/*
 * Builds triangle meshes for simple solids and arcs from a few sizes and segment counts. A
 * generator first checks its arguments through require, then fills a local MeshData with vertices,
 * adds elements whose indices point into those shared vertex arrays, and moves the result into
 * Geometry::make. The closed shapes and the plane compute tangents just before that move, once
 * vertices and indices are complete. Cylinder and cone are two calls into one surface of
 * revolution. Nothing is kept between calls. Triangles run counter-clockwise seen from the side
 * their normals point to, so index order matters as much as position.
 */
#include "Mirel/Engine/Shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Geometry.h"

namespace mirel::engine::shapes {

namespace {

// Throws the one error that all the generators share, so the message doesn't say which argument
// was refused. It has to run before any vertex maths, because the segment counts are used as
// divisors.
void require(bool condition) {
    if (!condition) {
        throw EngineFailure("invalid_shape",
                            "A shape's sizes must be finite and non-negative and its segment "
                            "counts positive.");
    }
}

// Zero passes, so flat or collapsed shapes are legal and later code must avoid dividing by a size.
// NaN and infinity fail on isfinite.
bool isSize(float value) {
    return std::isfinite(value) && value >= 0;
}

// Coordinates along one axis of a box face: flat in the middle and denser across the
// chamfer bands at both ends.
std::vector<float> faceCoordinates(float half, float radius, int segments) {
    std::vector<float> values;
    // Without a chamfer two coordinates are enough, which makes the face a single quad.
    if (radius <= 0) {
        return {-half, half};
    }
    // Runs from -half inward to -(half - radius). The sine spacing with half 1, radius 1 and 2
    // segments gives -1, -0.707, 0.
    for (int k = 0; k <= segments; ++k) {
        const float angle = std::numbers::pi_v<float> / 2 * (1 - static_cast<float>(k) / segments);
        values.push_back(-(half - radius) - radius * std::sin(angle));
    }
    for (int k = 0; k <= segments; ++k) {
        const float angle = std::numbers::pi_v<float> / 2 * static_cast<float>(k) / segments;
        const float value = (half - radius) + radius * std::sin(angle);
        // When the radius takes up the whole half side, the flat middle vanishes and this loop
        // starts on the value the first one ended with. Skipping it avoids a strip of zero width:
        // half 1, radius 1, 2 segments gives five values, not six.
        if (values.back() < value) {
            values.push_back(value);
        }
    }
    return values;
}

void addTriangle(GeometryElement& element, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    element.indices.insert(element.indices.end(), {a, b, c});
}

}  // namespace

// Lays a grid over each face of the sharp box, then pulls the grid points near the rim onto a
// rounded surface of radius r around a smaller inner box.
std::shared_ptr<Geometry> box(float width, float height, float length, float chamferRadius,
                              int chamferSegments) {
    require(isSize(width) && isSize(height) && isSize(length) && isSize(chamferRadius) &&
            chamferSegments > 0);
    const Vector3 half{width / 2, height / 2, length / 2};
    // Limiting r to the smallest half side keeps inner from going negative, which std::clamp below
    // relies on for its bounds. A box of 4 x 2 x 6 with radius 3 gets r = 1 and inner = (1, 0, 2).
    const float r = std::min({chamferRadius, half.x, half.y, half.z});
    const Vector3 inner{half.x - r, half.y - r, half.z - r};
    // Face normal axis, the in-face axes (u to the right, v up as seen from outside) and sign.
    struct Face {
        Vector3 normal;
        Vector3 u;
        Vector3 v;
    };
    // In each row u x v equals the normal. The winding below depends on that, and the row order is
    // the element order callers see.
    const Face faces[6] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    MeshData mesh;
    for (const Face& face : faces) {
        // The axes are signed unit vectors, so the absolute dot product just picks out the
        // matching half size.
        const float halfU = std::fabs(dot(face.u, half));
        const float halfV = std::fabs(dot(face.v, half));
        const float halfN = std::fabs(dot(face.normal, half));
        const std::vector<float> us = faceCoordinates(halfU, r, chamferSegments);
        const std::vector<float> vs = faceCoordinates(halfV, r, chamferSegments);
        // Faces share the position array but not vertices, since normals and texture coordinates
        // differ between them. Indices are therefore offset by the number of vertices already
        // stored.
        const auto base = static_cast<std::uint32_t>(mesh.positions.size());
        for (float v : vs) {
            for (float u : us) {
                const Vector3 q = face.u * u + face.v * v + face.normal * halfN;
                const Vector3 clamped{std::clamp(q.x, -inner.x, inner.x),
                                      std::clamp(q.y, -inner.y, inner.y),
                                      std::clamp(q.z, -inner.z, inner.z)};
                // Offset from the nearest point of the inner box. In the flat middle it points
                // straight along the face normal, so the point stays put. At a rim away from the
                // corners it has two equal parts, for example (1, 0, 1) with r = 1, giving the
                // normal (0.707, 0, 0.707) that the neighbouring face also reaches there, so
                // shading runs on across the edge.
                const Vector3 away = q - clamped;
                Vector3 position = q;
                Vector3 normal = face.normal;
                // A sharp box has no offset to normalize and keeps the plain face normal.
                if (r > 0 && away.lengthSquared() > 0) {
                    normal = away.normalized();
                    position = clamped + normal * r;
                }
                mesh.positions.push_back(position);
                mesh.normals.push_back(normal);
                // A side of zero length would divide by zero, so its coordinate falls back to the
                // middle of the image.
                mesh.textureCoordinates.push_back({halfU > 0 ? (u + halfU) / (2 * halfU) : 0.5f,
                                                   halfV > 0 ? (halfV - v) / (2 * halfV) : 0.5f});
            }
        }
        GeometryElement element;
        const auto columns = static_cast<std::uint32_t>(us.size());
        for (std::uint32_t j = 0; j + 1 < vs.size(); ++j) {
            for (std::uint32_t i = 0; i + 1 < columns; ++i) {
                // Vertices are stored row by row, u fastest. With base 0 and two columns the first
                // cell is a = 0, b = 1, c = 2, d = 3, giving triangles 0 1 3 and 0 3 2.
                const std::uint32_t a = base + j * columns + i;
                const std::uint32_t b = a + 1;
                const std::uint32_t c = a + columns;
                const std::uint32_t d = c + 1;
                addTriangle(element, a, b, d);
                addTriangle(element, a, d, c);
            }
        }
        mesh.elements.push_back(std::move(element));
    }
    mesh.computeTangents();
    return Geometry::make(std::move(mesh));
}

std::shared_ptr<Geometry> plane(float width, float height) {
    require(isSize(width) && isSize(height));
    MeshData mesh;
    const float x = width / 2;
    const float y = height / 2;
    // Corners go counter-clockwise from the lower left. The texture coordinates below follow the
    // same order, with v = 1 on the lower edge.
    mesh.positions = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}};
    mesh.normals.assign(4, {0, 0, 1});
    mesh.textureCoordinates = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    mesh.elements.push_back({{0, 1, 2, 0, 2, 3}});
    mesh.computeTangents();
    return Geometry::make(std::move(mesh));
}

std::shared_ptr<Geometry> sphere(float radius, int segmentCount) {
    require(isSize(radius) && segmentCount >= 3);
    // At least two rings are needed for a row of vertices between the poles. With 3 segments the
    // halving gives 1, which would leave nothing but the poles.
    const int rings = std::max(2, segmentCount / 2);
    const int slices = segmentCount;
    MeshData mesh;
    for (int ring = 0; ring <= rings; ++ring) {
        // Poles and the seam repeat exact values so the surface closes without cracks.
        const float polar = std::numbers::pi_v<float> * ring / rings;  // 0 at the top
        const float sinPolar = ring == 0 || ring == rings ? 0 : std::sin(polar);
        const float cosPolar = ring == 0 ? 1 : (ring == rings ? -1 : std::cos(polar));
        for (int slice = 0; slice <= slices; ++slice) {
            // The modulo sends the last column back to angle 0, so it matches the first column's
            // positions exactly while its texture u is 1 instead of 0. That is why a row holds
            // slices + 1 vertices.
            const float azimuth = 2 * std::numbers::pi_v<float> * (slice % slices) / slices;
            const Vector3 n{sinPolar * std::sin(azimuth), cosPolar, sinPolar * std::cos(azimuth)};
            mesh.positions.push_back(n * radius);
            mesh.normals.push_back(n);
            mesh.textureCoordinates.push_back(
                {static_cast<float>(slice) / slices, static_cast<float>(ring) / rings});
        }
    }
    GeometryElement element;
    const auto stride = static_cast<std::uint32_t>(slices + 1);
    for (std::uint32_t ring = 0; ring < static_cast<std::uint32_t>(rings); ++ring) {
        for (std::uint32_t slice = 0; slice < static_cast<std::uint32_t>(slices); ++slice) {
            const std::uint32_t a = ring * stride + slice;
            const std::uint32_t b = a + stride;
            // In the top ring a and a + 1 are both at the pole, so this triangle would have no
            // area. The check below does the same for b and b + 1 at the bottom. With 4 segments
            // there are 2 rings and 8 triangles remain.
            if (ring != 0) {
                addTriangle(element, a, b, a + 1);
            }
            if (ring + 1 != static_cast<std::uint32_t>(rings)) {
                addTriangle(element, a + 1, b, b + 1);
            }
        }
    }
    mesh.elements.push_back(std::move(element));
    mesh.computeTangents();
    return Geometry::make(std::move(mesh));
}

namespace {

// A surface of revolution about Y from radius `bottom` at -height/2 to `top` at +height/2,
// with flat caps where the radius is positive.
std::shared_ptr<Geometry> revolution(float top, float bottom, float height, int segments) {
    require(isSize(top) && isSize(bottom) && isSize(height) && segments >= 3);
    MeshData mesh;
    const float halfHeight = height / 2;
    // The side's normal leans by the slope of the profile.
    const Vector3 slope = Vector3{height, bottom - top, 0}.normalized();
    GeometryElement side;
    for (int row = 0; row <= 1; ++row) {
        // Row 0 is the top, so texture v = 0 lies along the upper edge. A radius of 0 still stores
        // a full row of coincident vertices, so the normals at a cone's tip can differ around it.
        const float radius = row == 0 ? top : bottom;
        const float y = row == 0 ? halfHeight : -halfHeight;
        for (int i = 0; i <= segments; ++i) {
            const float angle = 2 * std::numbers::pi_v<float> * (i % segments) /
                                segments;  // the seam closes exactly
            const float s = std::sin(angle);
            const float c = std::cos(angle);
            mesh.positions.push_back({radius * s, y, radius * c});
            mesh.normals.push_back(Vector3{slope.x * s, slope.y, slope.x * c}.normalized());
            mesh.textureCoordinates.push_back(
                {static_cast<float>(i) / segments, static_cast<float>(row)});
        }
    }
    const auto stride = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
        const std::uint32_t a = i;
        const std::uint32_t b = i + stride;
        // A zero radius collapses the edge this triangle has on that rim, so it is left out. A
        // cone with top 0 keeps one triangle per segment.
        if (top > 0) {
            addTriangle(side, a, b, a + 1);
        }
        if (bottom > 0) {
            addTriangle(side, a + 1, b, b + 1);
        }
    }
    // The side is added even if it is empty, so it stays element 0. The bottom cap is element 2
    // when there is a top cap and element 1 when there isn't.
    mesh.elements.push_back(std::move(side));
    for (int capIndex = 0; capIndex < 2; ++capIndex) {
        const bool isTop = capIndex == 0;
        const float radius = isTop ? top : bottom;
        if (radius <= 0) {
            continue;
        }
        const float y = isTop ? halfHeight : -halfHeight;
        const Vector3 normal{0, isTop ? 1.0f : -1.0f, 0};
        // A cap gets its own centre and rim instead of reusing the side's vertices, because its
        // normal is vertical and its texture mapping is a disc.
        const auto centre = static_cast<std::uint32_t>(mesh.positions.size());
        mesh.positions.push_back({0, y, 0});
        mesh.normals.push_back(normal);
        mesh.textureCoordinates.push_back({0.5f, 0.5f});
        for (int i = 0; i <= segments; ++i) {
            const float angle = 2 * std::numbers::pi_v<float> * (i % segments) / segments;
            const float s = std::sin(angle);
            const float c = std::cos(angle);
            mesh.positions.push_back({radius * s, y, radius * c});
            mesh.normals.push_back(normal);
            mesh.textureCoordinates.push_back({0.5f + 0.5f * s, 0.5f - 0.5f * c});
        }
        GeometryElement cap;
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(segments); ++i) {
            // Rising angles run counter-clockwise seen from above, so the bottom cap swaps two
            // indices to face down.
            if (isTop) {
                addTriangle(cap, centre, centre + 1 + i, centre + 2 + i);
            } else {
                addTriangle(cap, centre, centre + 2 + i, centre + 1 + i);
            }
        }
        mesh.elements.push_back(std::move(cap));
    }
    mesh.computeTangents();
    return Geometry::make(std::move(mesh));
}

}  // namespace

std::shared_ptr<Geometry> cylinder(float radius, float height, int radialSegments) {
    return revolution(radius, radius, height, radialSegments);
}

std::shared_ptr<Geometry> cone(float topRadius, float bottomRadius, float height,
                               int radialSegments) {
    return revolution(topRadius, bottomRadius, height, radialSegments);
}

// Sweeps a circle of `sides` points along the arc. It stores neither texture coordinates nor
// tangents, and even a full turn keeps separate first and last rings.
std::shared_ptr<Geometry> tubeArc(float radius, float pipeRadius, Vector3 startAxis,
                                  Vector3 endAxis, float startAngle, float endAngle,
                                  int arcSegments, int sides) {
    require(isSize(radius) && isSize(pipeRadius) && std::isfinite(startAngle) &&
            std::isfinite(endAngle) && startAxis.isFinite() && endAxis.isFinite() &&
            arcSegments > 0 && sides >= 3);
    const Vector3 s = startAxis.normalized();
    const Vector3 e = endAxis.normalized();
    // Third axis of the cross-section, along the arc's own axis. The start and end axes must not
    // be parallel, and they should be perpendicular for `ring` to have unit length.
    const Vector3 n = cross(s, e).normalized();
    MeshData mesh;
    for (int i = 0; i <= arcSegments; ++i) {
        const float theta = startAngle + (endAngle - startAngle) * i / arcSegments;
        const Vector3 ring = s * std::cos(theta) + e * std::sin(theta);
        const Vector3 centre = ring * radius;
        for (int j = 0; j < sides; ++j) {
            const float phi = 2 * std::numbers::pi_v<float> * j / sides;
            // Point 0 faces away from the arc's centre, and the later ones turn from there towards
            // n.
            const Vector3 normal = ring * std::cos(phi) + n * std::sin(phi);
            mesh.positions.push_back(centre + normal * pipeRadius);
            mesh.normals.push_back(normal);
        }
    }
    GeometryElement element;
    const auto count = static_cast<std::uint32_t>(sides);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(arcSegments); ++i) {
        // No seam vertex is stored, so the modulo joins the last side to the first: with 8 sides,
        // k = 8 pairs point 7 with point 0.
        for (std::uint32_t k = 1; k <= count; ++k) {
            const std::uint32_t a = count * i + k - 1;
            const std::uint32_t b = count * (i + 1) + k - 1;
            const std::uint32_t c = count * i + (k % count);
            const std::uint32_t d = count * (i + 1) + (k % count);
            addTriangle(element, a, b, c);
            addTriangle(element, c, b, d);
        }
    }
    mesh.elements.push_back(std::move(element));
    return Geometry::make(std::move(mesh));
}

std::shared_ptr<Geometry> ribbonArc(float innerRadius, float outerRadius, Vector3 startAxis,
                                    Vector3 endAxis, float startAngle, float deltaAngle,
                                    int segments) {
    require(isSize(innerRadius) && isSize(outerRadius) && std::isfinite(startAngle) &&
            std::isfinite(deltaAngle) && startAxis.isFinite() && endAxis.isFinite() &&
            segments > 0);
    MeshData mesh;
    for (int j = 0; j <= segments; ++j) {
        const float theta = startAngle + deltaAngle * j / segments;
        // Unlike in tubeArc the axes are not normalized, so their lengths scale both radii. Unit,
        // perpendicular axes give a true circular arc.
        const Vector3 direction = startAxis * std::cos(theta) + endAxis * std::sin(theta);
        mesh.positions.push_back(direction * innerRadius);
        mesh.positions.push_back(direction * outerRadius);
    }
    GeometryElement element;
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
        // Even indices are inner points and odd ones outer, two per step. Step 1 starts at 2 and
        // yields triangles 2 3 4 and 3 5 4. A negative deltaAngle reverses the winding.
        const std::uint32_t i = 2 * j;
        addTriangle(element, i, i + 1, i + 2);
        addTriangle(element, i + 1, i + 3, i + 2);
    }
    mesh.elements.push_back(std::move(element));
    return Geometry::make(std::move(mesh));
}

}  // namespace mirel::engine::shapes
