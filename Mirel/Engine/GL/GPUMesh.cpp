/*
 * Turns separate vertex streams into one interleaved vertex buffer and an index buffer, and draws
 * ranges of them. The constructor validates everything before it creates any OpenGL object, then
 * records the layout in a vertex array. Drawing needs `bind` first, then `drawElement` for each
 * range.
 */
#include "Mirel/Engine/GL/GPUMesh.h"

#include <cstdint>

#include "Mirel/Engine/EngineFailure.h"

namespace mirel::engine {
namespace {
constexpr int kStride = 12;  // position 3, normal 3, uv 2, tangent 4
}

GPUMesh::GPUMesh(const MeshStreams& streams) {
    const size_t count = streams.positions.size() / 3;
    // An empty stream counts as absent and passes; any other must match the position count
    // exactly. Four vertices need 12 normal floats, 8 texture coordinate floats and 16 tangent
    // floats.
    const auto consistent = [count](std::span<const float> stream, size_t width) {
        return stream.empty() || stream.size() == count * width;
    };
    if (streams.positions.size() % 3 != 0 || !consistent(streams.normals, 3) ||
        !consistent(streams.texcoords, 2) || !consistent(streams.tangents, 4)) {
        throw EngineFailure("mesh_invalid",
                            "A mesh's vertex streams have different vertex counts.");
    }
    // Checked here so that no draw can fetch beyond the vertex buffer.
    for (const std::uint32_t index : streams.indices) {
        if (index >= count) {
            throw EngineFailure("mesh_invalid", "A mesh refers to a vertex it does not have.");
        }
    }
    for (const MeshStreams::Element& element : streams.elements) {
        // Added in 64 bits, so a large first index plus a count cannot wrap to a small sum and
        // pass.
        if (static_cast<uint64_t>(element.firstIndex) + element.indexCount >
            streams.indices.size()) {
            throw EngineFailure("mesh_invalid", "A mesh element lies outside the mesh's indices.");
        }
    }
    // The zeros remain as the values of absent texture coordinates and tangents.
    std::vector<float> interleaved(count * kStride, 0.0f);
    for (size_t v = 0; v < count; ++v) {
        float* out = &interleaved[v * kStride];
        for (int i = 0; i < 3; ++i) {
            out[i] = streams.positions[v * 3 + i];
            // Without normals, each vertex gets (0, 1, 0).
            out[3 + i] =
                streams.normals.empty() ? (i == 1 ? 1.0f : 0.0f) : streams.normals[v * 3 + i];
        }
        for (int i = 0; i < 2 && !streams.texcoords.empty(); ++i) {
            out[6 + i] = streams.texcoords[v * 2 + i];
        }
        for (int i = 0; i < 4 && !streams.tangents.empty(); ++i) {
            out[8 + i] = streams.tangents[v * 4 + i];
        }
    }
    elements_.assign(streams.elements.begin(), streams.elements.end());
    vertexCount_ = count;
    vertexArray_ = GLVertexArrayName(makeVertexArrayName());
    vertices_ = GLBufferName(makeBufferName());
    indices_ = GLBufferName(makeBufferName());
    glBindVertexArray(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vertices_.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)),
                 interleaved.data(), GL_STATIC_DRAW);
    // The vertex array records this binding, so it has to be bound already; `bind` then brings the
    // indices back with it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_.get());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(streams.indices.size() * sizeof(std::uint32_t)),
                 streams.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = kStride * sizeof(float);
    const int widths[] = {3, 3, 2, 4};
    size_t offset = 0;
    for (GLuint attribute = 0; attribute < 4; ++attribute) {
        glEnableVertexAttribArray(attribute);
        // Each attribute captures the buffer bound to GL_ARRAY_BUFFER. The offsets run 0, 3, 6 and
        // 8 floats, or 0, 12, 24 and 32 bytes, within a 48-byte stride.
        glVertexAttribPointer(attribute, widths[attribute], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(widths[attribute]);
    }
    // Unbound so that later index buffer binds elsewhere do not alter this mesh's vertex array.
    glBindVertexArray(0);
}

void GPUMesh::bind() const {
    glBindVertexArray(vertexArray_.get());
}

void GPUMesh::drawElement(int element) const {
    // An element number out of range throws, a negative one too, as the cast makes it huge.
    const MeshStreams::Element& range = elements_.at(static_cast<size_t>(element));
    // The offset is in bytes: a first index of 6 starts at byte 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(range.indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(range.firstIndex * sizeof(std::uint32_t)));
}

}  // namespace mirel::engine
