/*
 * Checks triangle meshes, derives missing normals and tangents, and holds each mesh as a shared
 * block that is never edited in place. Meshes given to the constructor or setMesh pass validate
 * first, because bounds, normals and tangents are computed without checking indices again. The
 * mutex guards the swap of that block in setMesh, copy and releaseUploadedMesh. The version
 * decides whether a late release or a cached triangle hierarchy still belongs to the current mesh.
 */
#include "Mirel/Engine/Geometry.h"

#include <cmath>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/ObjectIdentity.h"

namespace mirel::engine {

namespace {

[[noreturn]] void failMesh(const char* problem) {
    throw EngineFailure("invalid_mesh", std::string("The mesh is malformed: ") + problem + ".");
}

// Covers every position, including those no triangle uses. Without positions the box stays as
// default constructed.
Box boundsOf(const MeshData& mesh) {
    Box box;
    for (const Vector3& p : mesh.positions) {
        box.extend(p);
    }
    return box;
}

}  // namespace

void MeshData::validate() const {
    const std::size_t count = positions.size();
    if (count > 0xFFFFFFFFu) {
        failMesh("too many vertices");
    }
    if (!normals.empty() && normals.size() != count) {
        failMesh("the normals do not match the positions");
    }
    if (!textureCoordinates.empty() && textureCoordinates.size() != count) {
        failMesh("the texture coordinates do not match the positions");
    }
    if (!tangents.empty() && tangents.size() != count) {
        failMesh("the tangents do not match the positions");
    }
    // Only positions are checked for finite values; the other streams are checked for length
    // alone.
    for (const Vector3& p : positions) {
        if (!p.isFinite()) {
            failMesh("a vertex position is not finite");
        }
    }
    for (const GeometryElement& element : elements) {
        if (element.indices.size() % 3 != 0) {
            failMesh("an element's index count is not a multiple of three");
        }
        for (std::uint32_t index : element.indices) {
            // With no positions every index fails here, so the elements of an empty mesh must be
            // empty too.
            if (index >= count) {
                failMesh("an index lies outside the vertices");
            }
        }
    }
}

// Replaces existing normals. Indices are used unchecked, so validate has to have passed. A vertex
// that no triangle uses keeps a zero sum.
void MeshData::computeNormals() {
    normals.assign(positions.size(), Vector3{});
    for (const GeometryElement& element : elements) {
        // Writing i + 2 on the left avoids unsigned underflow for an empty element and skips an
        // incomplete last triple: with 7 indices, i takes 0 and 3.
        for (std::size_t i = 0; i + 2 < element.indices.size(); i += 3) {
            const std::uint32_t a = element.indices[i];
            const std::uint32_t b = element.indices[i + 1];
            const std::uint32_t c = element.indices[i + 2];
            // The unnormalised cross product weights each face by its area.
            const Vector3 n = cross(positions[b] - positions[a], positions[c] - positions[a]);
            // A right triangle with legs 2 and 1 adds a vector of length 2, one with legs 1 and 1
            // a vector of length 1, so the larger face pulls twice as hard.
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    }
    for (Vector3& n : normals) {
        n = n.normalized();
    }
}

// Sums each triangle's texture directions at its corners, then makes one tangent per vertex
// perpendicular to the normal. Normals must be filled in first; otherwise the early return leaves
// the tangents as they were.
void MeshData::computeTangents() {
    if (normals.size() != positions.size() || textureCoordinates.size() != positions.size()) {
        return;
    }
    std::vector<Vector3> tangentSums(positions.size());
    std::vector<Vector3> bitangentSums(positions.size());
    for (const GeometryElement& element : elements) {
        for (std::size_t i = 0; i + 2 < element.indices.size(); i += 3) {
            const std::uint32_t ia = element.indices[i];
            const std::uint32_t ib = element.indices[i + 1];
            const std::uint32_t ic = element.indices[i + 2];
            const Vector3 e1 = positions[ib] - positions[ia];
            const Vector3 e2 = positions[ic] - positions[ia];
            const Vector2 d1 = textureCoordinates[ib] - textureCoordinates[ia];
            const Vector2 d2 = textureCoordinates[ic] - textureCoordinates[ia];
            const float det = d1.x * d2.y - d2.x * d1.y;
            // The determinant is twice the signed area of the triangle in texture space. Near zero
            // the mapping has collapsed to a line or point and 1 / det would explode, so the
            // triangle adds nothing.
            if (std::fabs(det) < 1e-12f) {
                continue;
            }
            const float r = 1.0f / det;
            // Solves e1 = t * d1.x + b * d1.y and e2 = t * d2.x + b * d2.y. With d1 = (1, 0) and
            // d2 = (0, 1), det is 1, t is e1 and b is e2.
            const Vector3 t = (e1 * d2.y - e2 * d1.y) * r;
            const Vector3 b = (e2 * d1.x - e1 * d2.x) * r;
            for (std::uint32_t v : {ia, ib, ic}) {
                tangentSums[v] += t;
                bitangentSums[v] += b;
            }
        }
    }
    tangents.resize(positions.size());
    for (std::size_t v = 0; v < positions.size(); ++v) {
        const Vector3 n = normals[v];
        // Gram-Schmidt against the normal; any perpendicular direction for degenerate mapping.
        Vector3 t = (tangentSums[v] - n * dot(n, tangentSums[v])).normalized();
        if (t.lengthSquared() == 0) {
            // The axis least likely to be parallel to n keeps the cross product from vanishing: n
            // = (1, 0, 0) takes the y axis and yields (0, 0, -1).
            t = cross(std::fabs(n.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0}, n).normalized();
        }
        // Mirrored texture mapping gives -1: with n = (0, 0, 1) and t = (1, 0, 0) the cross
        // product is (0, 1, 0), opposite to a bitangent sum of (0, -1, 0). A zero sum counts as
        // +1.
        const float handedness = dot(cross(n, t), bitangentSums[v]) < 0 ? -1.0f : 1.0f;
        tangents[v] = {t.x, t.y, t.z, handedness};
    }
}

Geometry::Geometry()
    : id_(nextObjectIdentity()),
      meshID_(nextObjectIdentity()),
      mesh_(std::make_shared<const MeshData>()) {}

Geometry::Geometry(MeshData mesh) : id_(nextObjectIdentity()), meshID_(nextObjectIdentity()) {
    mesh.validate();
    // Taken before the move below, which leaves the local mesh without positions.
    bounds_ = boundsOf(mesh);
    mesh_ = std::make_shared<const MeshData>(std::move(mesh));
}

Geometry::~Geometry() = default;

std::shared_ptr<Geometry> Geometry::make(MeshData mesh) {
    return std::make_shared<Geometry>(std::move(mesh));
}

void Geometry::setMesh(MeshData mesh) {
    mesh.validate();
    bounds_ = boundsOf(mesh);
    auto data = std::make_shared<const MeshData>(std::move(mesh));
    std::lock_guard lock(meshMutex_);
    mesh_ = std::move(data);
    // A new mesh identity parts this geometry from copies still sharing the old data. The raised
    // version outdates the cached hierarchy, which is therefore not cleared here.
    meshID_ = nextObjectIdentity();
    meshReleased_ = false;
    ++version_;
}

bool Geometry::releaseUploadedMesh(std::uint64_t version) const {
    // Taken out under the lock and freed after it.
    std::shared_ptr<const MeshData> released;
    std::shared_ptr<const TriangleBVH> releasedHierarchy;
    {
        std::lock_guard lock(meshMutex_);
        // If version 3 was uploaded and setMesh has since made it 4, a release for 3 is refused,
        // so the new mesh is not lost before its own upload.
        if (!releasesMeshOnceUploaded_ || meshReleased_ || version != version_) {
            return false;
        }
        released = std::move(mesh_);
        releasedHierarchy = std::move(bvh_);
        meshReleased_ = true;
    }
    return true;
}

bool Geometry::meshReleased() const {
    std::lock_guard lock(meshMutex_);
    return meshReleased_;
}

std::shared_ptr<const MeshData> Geometry::sharedMesh() const {
    std::lock_guard lock(meshMutex_);
    return mesh_;
}

// The static empty mesh keeps the reference valid after a release. Otherwise the reference points
// into the current block, which setMesh may free.
const MeshData& Geometry::mesh() const {
    static const MeshData released;
    return mesh_ ? *mesh_ : released;
}

const std::shared_ptr<Material>& Geometry::material(std::size_t elementIndex) const {
    static const std::shared_ptr<Material> none;
    // Also keeps the modulo below from dividing by zero.
    if (materials.empty()) {
        return none;
    }
    return materials[elementIndex % materials.size()];
}

std::shared_ptr<Geometry> Geometry::copy(bool copyMaterials) const {
    // The copy starts at its own first version and does not take over the setting to release its
    // mesh once uploaded.
    auto result = std::make_shared<Geometry>();
    result->name = name;
    // Vertex data and the triangle hierarchy built from it are shared with the copy.
    {
        std::lock_guard lock(meshMutex_);
        result->mesh_ = mesh_;
        result->meshReleased_ = meshReleased_;
        if (bvh_ && bvhVersion_ == version_) {
            result->bvh_ = bvh_;
            // Stamped with the copy's version, not this one's: a hierarchy built for version 4
            // here must read as current for a copy at version 1.
            result->bvhVersion_ = result->version_;
        }
    }
    result->meshID_ = meshID_;
    result->bounds_ = bounds_;
    result->materials.reserve(materials.size());
    for (const auto& material : materials) {
        if (copyMaterials && material) {
            result->materials.push_back(std::make_shared<Material>(*material));
        } else {
            // Null entries are kept, so the remaining materials still line up with their elements.
            result->materials.push_back(material);
        }
    }
    return result;
}

}  // namespace mirel::engine
