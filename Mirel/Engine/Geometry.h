#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Vector2.h"
#include "Mirel/Engine/Vector3.h"
#include "Mirel/Engine/Vector4.h"

namespace mirel::engine {

struct Material;
class TriangleBVH;

// One part of a mesh drawn with one material: triangles as index triples into the mesh's
// vertices.
struct GeometryElement {
    std::vector<std::uint32_t> indices;

    friend bool operator==(const GeometryElement&, const GeometryElement&) = default;
    std::size_t triangleCount() const { return indices.size() / 3; }
};

// The vertex streams and elements of an indexed triangle mesh. `normals`, `textureCoordinates`
// and `tangents` are either empty or as long as `positions`. Tangents carry the bitangent's
// handedness in w (glTF's convention).
struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<Vector2> textureCoordinates;
    std::vector<Vector4> tangents;
    std::vector<GeometryElement> elements;

    friend bool operator==(const MeshData&, const MeshData&) = default;
    // Throws EngineFailure "invalid_mesh" for streams of the wrong length or an index out of
    // range.
    void validate() const;
    // Fills `tangents` from positions, normals and texture coordinates (needed by normal maps);
    // does nothing without normals or texture coordinates.
    void computeTangents();
    // Fills `normals` by averaging the face normals around each vertex.
    void computeNormals();
};

// An indexed triangle mesh with one material per element (element i uses material
// i modulo the material count, so one material can serve every element). Nodes share a geometry
// through `std::shared_ptr`. `id` never changes; `version` rises whenever the mesh data changes,
// so the renderer re-uploads lazily from its own cache keyed by `id`.
class Geometry {
public:
    Geometry();
    explicit Geometry(MeshData mesh);  // throws EngineFailure "invalid_mesh"
    ~Geometry();
    Geometry(const Geometry&) = delete;
    Geometry& operator=(const Geometry&) = delete;

    static std::shared_ptr<Geometry> make(MeshData mesh);

    std::uint64_t id() const { return id_; }
    std::uint64_t version() const { return version_; }
    // Identity of the vertex and index data. Copies made with `copy` share the data and this
    // identity until one of them gets a new mesh, so a renderer can share one vertex buffer
    // between per-instance copies by keying it on `meshID`.
    std::uint64_t meshID() const { return meshID_; }

    std::string name;
    std::vector<std::shared_ptr<Material>> materials;

    const MeshData& mesh() const;
    // The mesh data itself, shared: it never changes, so a frame drawn on another thread may
    // keep it while the geometry gets a new mesh. Null once released after its upload.
    std::shared_ptr<const MeshData> sharedMesh() const;
    void setMesh(MeshData mesh);  // throws EngineFailure "invalid_mesh", keeping the old mesh
    // The material of an element, null when the geometry has no materials.
    const std::shared_ptr<Material>& material(std::size_t elementIndex) const;

    // Bounds of the vertex positions in the geometry's own space.
    const Box& boundingBox() const { return bounds_; }

    // A new geometry (new identity) with the same mesh; with `copyMaterials` each material is
    // copied too, otherwise the copy shares them.
    std::shared_ptr<Geometry> copy(bool copyMaterials) const;

    // The triangle hierarchy used by ray casting, built on first use for the current version.
    std::shared_ptr<const TriangleBVH> triangleBVH() const;

    // For a geometry that one renderer alone draws and nothing else reads (an export's device
    // models): once that renderer has the mesh in GPU buffers the geometry lets go of its vertex
    // and index data, and the renderer keeps the buffers for as long as the geometry lives.
    // Bounds stay; `mesh()` is empty from then on. A mesh set later is kept until it is uploaded
    // in turn. Off by default.
    void setReleasesMeshOnceUploaded(bool releases) { releasesMeshOnceUploaded_ = releases; }
    bool releasesMeshOnceUploaded() const { return releasesMeshOnceUploaded_; }
    // Lets go of the mesh data when the geometry releases it once uploaded and is still at
    // `version`. Returns whether it did. Const: what the geometry shows is unchanged, the
    // renderer's buffers have it. Safe beside `sharedMesh` on another thread; a reference from
    // `mesh()` is not, so only a geometry nothing else reads releases its data.
    bool releaseUploadedMesh(std::uint64_t version) const;
    // Whether the mesh data went to the renderer's buffers alone.
    bool meshReleased() const;
    // Expires with the geometry: lets a renderer holding its only copy tell when to let it go.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

private:
    const std::uint64_t id_;
    std::uint64_t version_ = 1;
    std::uint64_t meshID_;
    // Guards mesh_, meshReleased_ and the triangle hierarchy against a release.
    mutable std::mutex meshMutex_;
    mutable std::shared_ptr<const MeshData> mesh_;
    Box bounds_;
    const std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
    bool releasesMeshOnceUploaded_ = false;
    mutable bool meshReleased_ = false;
    mutable std::shared_ptr<const TriangleBVH> bvh_;
    mutable std::uint64_t bvhVersion_ = 0;
};

}  // namespace mirel::engine
