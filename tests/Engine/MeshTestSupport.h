#pragma once

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "Mirel/Engine/Geometry.h"

namespace mirel::engine::testing {

// Welds vertices by position and checks that every edge is shared by exactly two triangles
// running it in opposite directions: a closed, consistently oriented surface.
inline ::testing::AssertionResult isClosedSurface(const MeshData& mesh) {
    std::map<std::tuple<float, float, float>, std::uint32_t> weld;
    std::vector<std::uint32_t> id(mesh.positions.size());
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vector3& p = mesh.positions[i];
        id[i] =
            weld.emplace(std::make_tuple(p.x, p.y, p.z), static_cast<std::uint32_t>(weld.size()))
                .first->second;
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    for (const auto& element : mesh.elements) {
        for (std::size_t i = 0; i + 2 < element.indices.size(); i += 3) {
            const std::uint32_t corners[3] = {id[element.indices[i]], id[element.indices[i + 1]],
                                              id[element.indices[i + 2]]};
            if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2]) {
                continue;  // a triangle collapsed by welding (a pole) has no area
            }
            for (int k = 0; k < 3; ++k) {
                ++directed[{corners[k], corners[(k + 1) % 3]}];
            }
        }
    }
    for (const auto& [edge, count] : directed) {
        const auto opposite = directed.find({edge.second, edge.first});
        if (count != 1 || opposite == directed.end() || opposite->second != 1) {
            return ::testing::AssertionFailure()
                   << "edge " << edge.first << "-" << edge.second << " used " << count
                   << " times, its reverse " << (opposite == directed.end() ? 0 : opposite->second)
                   << " times";
        }
    }
    return ::testing::AssertionSuccess();
}

// The enclosed volume by the divergence theorem; positive for outward-facing triangles.
inline float signedVolume(const MeshData& mesh) {
    double volume = 0;
    for (const auto& element : mesh.elements) {
        for (std::size_t i = 0; i + 2 < element.indices.size(); i += 3) {
            const Vector3 a = mesh.positions[element.indices[i]];
            const Vector3 b = mesh.positions[element.indices[i + 1]];
            const Vector3 c = mesh.positions[element.indices[i + 2]];
            volume += dot(a, cross(b, c)) / 6.0;
        }
    }
    return static_cast<float>(volume);
}

}  // namespace mirel::engine::testing
