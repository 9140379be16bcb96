#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Engine/Background.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Camera.h"
#include "Mirel/Engine/Light.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/ReflectionProbe.h"

namespace mirel::engine {

class Geometry;
class Image;
class Node;
struct ImageData;
class Scene;
struct MeshData;

// A node's geometry as one frame draws it: the geometry's identity and version (what the GPU
// copy is keyed on), its immutable mesh data and bounds, and its materials by index into the
// snapshot's own copies (-1 for an empty slot). The mesh data is null once the geometry released
// it to its GPU copy; `releasing` is the geometry when it releases its data once uploaded.
struct FrameSnapshotGeometry {
    std::uint64_t id = 0;
    std::uint64_t version = 0;
    std::shared_ptr<const MeshData> mesh;
    std::shared_ptr<const Geometry> releasing;
    Box bounds;
    std::vector<int> materials;
};

// One visible node of the tree in drawing order, with its world transform resolved.
struct FrameSnapshotNode {
    std::uint64_t id = 0;
    Matrix4 world;
    float opacity = 1;
    bool overlay = false;
    std::optional<Light> light;
    std::optional<ReflectionProbe> reflectionProbe;
    // Present when the node draws: it has a geometry and is not wholly transparent.
    std::optional<FrameSnapshotGeometry> geometry;
    int renderingOrder = 0;
    bool castsShadow = true;
    std::uint32_t categoryMask = 0xFFFFFFFFu;
};

// Everything one frame of a scene seen through a camera needs, taken from the scene graph
// without the graphics context: a value that owns or shares what it refers to (immutable mesh
// data, thread-safe images, copies of materials), so the scene may change or go away while a
// renderer on another thread draws it. Taking it costs a walk over the visible tree.
struct FrameSnapshot {
    Matrix4 cameraWorld;
    Camera camera;
    float zNear = 1;
    float zFar = 100;
    std::vector<FrameSnapshotNode> nodes;
    std::vector<Material> materials;
    bool defaultLightingEnabled = false;
    LightingEnvironment lightingEnvironment;
    Background background;

    // An image the frame samples, with the pixels and version it held when the snapshot was
    // taken: the frame shows those, whatever the image gets meanwhile.
    struct ImageUse {
        std::shared_ptr<Image> image;
        // Null for an image that makes its pixels again (read from it at their version).
        std::shared_ptr<const ImageData> data;
        std::uint64_t version = 0;
    };
    std::vector<ImageUse> images;

    // The snapshot of `scene` through `cameraNode`, which must carry a camera. Reads the scene
    // graph: call it on the thread that edits the scene.
    static FrameSnapshot take(const Scene& scene, const Node& cameraNode);

    // Whether an image the frame samples now holds a newer version than when it was taken (a
    // video decoded a new picture): the frame drawn from it is then already stale.
    bool hasNewerImages() const;
};

}  // namespace mirel::engine
