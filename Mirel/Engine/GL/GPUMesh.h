#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Mirel/Engine/GL/GLObject.h"

namespace mirel::engine {

// Vertex streams of an indexed triangle mesh as the engine uploads them. Normals, texture
// coordinates and tangents may be empty; each element is a range of the index list drawn with
// its own material.
struct MeshStreams {
    std::span<const float> positions;  // xyz per vertex
    std::span<const float> normals;    // xyz per vertex, or empty
    std::span<const float> texcoords;  // uv per vertex, or empty
    std::span<const float> tangents;   // xyzw per vertex, or empty
    std::span<const std::uint32_t> indices;
    struct Element {
        std::uint32_t firstIndex = 0;
        std::uint32_t indexCount = 0;
    };
    std::span<const Element> elements;
};

// A mesh in GPU buffers: one vertex array, interleaved vertices, 32-bit indices.
class GPUMesh {
public:
    explicit GPUMesh(const MeshStreams& streams);  // throws EngineFailure for inconsistent streams
    void drawElement(int element) const;
    void bind() const;
    int elementCount() const { return static_cast<int>(elements_.size()); }
    std::uint32_t elementIndexCount(int element) const {
        return elements_.at(static_cast<size_t>(element)).indexCount;
    }
    std::size_t vertexCount() const { return vertexCount_; }

private:
    GLVertexArrayName vertexArray_;
    GLBufferName vertices_;
    GLBufferName indices_;
    std::vector<MeshStreams::Element> elements_;
    std::size_t vertexCount_ = 0;
};

}  // namespace mirel::engine
