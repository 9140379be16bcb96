/*
 * Flattens the visible part of a scene graph into one value for drawing. The camera and its world
 * transform are read first, since the point of view made from them feeds the walk. One depth-first
 * walk then appends nodes, parents before children, and gathers each material and image once, by
 * pointer. The lighting environment and background images go through the same walk object
 * afterwards, so an image they share with a material is not recorded twice. The stored image
 * versions later tell whether the frame has gone stale.
 */
#include "Mirel/Engine/Passes/FrameSnapshot.h"

#include <unordered_map>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/PointOfView.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::engine {
namespace {

struct SnapshotWalk {
    const PointOfView& pointOfView;
    FrameSnapshot& snapshot;
    std::unordered_map<const Material*, int> materialIndices;
    std::unordered_map<const Image*, bool> seenImages;

    // The first use fixes the pixels and version for the whole frame; later uses of the same image
    // find it in the map and add nothing. Null is ignored.
    void useImage(const std::shared_ptr<Image>& image) {
        if (image && seenImages.emplace(image.get(), true).second) {
            Image::Snapshot pixels = image->snapshot();
            // Pixels an image makes again when asked are read from it for their version, so
            // that they go as soon as they are uploaded, not with the frame.
            if (image->makesPixelsAgain()) {
                pixels.data.reset();
            }
            snapshot.images.push_back({image, pixels.data, pixels.version});
        }
    }

    int material(const std::shared_ptr<Material>& material) {
        if (!material) {
            return -1;
        }
        // The index is the list's size before the copy is appended, so the first material gets 0
        // and the next 1. A material met again returns its old index.
        const auto [found, added] =
            materialIndices.emplace(material.get(), static_cast<int>(snapshot.materials.size()));
        if (added) {
            snapshot.materials.push_back(*material);
            for (const MaterialProperty* property :
                 {&material->baseColor, &material->metalness, &material->roughness,
                  &material->ambientOcclusion, &material->normal, &material->emission}) {
                useImage(property->image);
            }
        }
        return found->second;
    }

    // A hidden node drops its whole subtree. Children build on the constrained world transform,
    // not the plain product.
    void visit(const Node& node, const Matrix4& parentWorld, float parentOpacity, bool overlay) {
        if (node.isHidden) {
            return;
        }
        FrameSnapshotNode entry;
        entry.id = node.id();
        entry.world =
            node.constrainedWorldTransform(parentWorld * node.localTransform(), pointOfView);
        // Opacity multiplies down the tree: 0.5 under 0.5 gives 0.25. At 0 a node and its
        // descendants get no geometry, but their entries and lights are still recorded.
        entry.opacity = parentOpacity * node.opacity;
        entry.overlay = overlay || node.isOverlay;
        entry.light = node.light;
        if (node.reflectionProbe && !entry.overlay) {
            entry.reflectionProbe = node.reflectionProbe;
            useImage(node.reflectionProbe->environment.image);
        }
        if (node.geometry && entry.opacity > 0) {
            const Geometry& geometry = *node.geometry;
            FrameSnapshotGeometry& drawn = entry.geometry.emplace();
            drawn.id = geometry.id();
            drawn.version = geometry.version();
            drawn.mesh = geometry.sharedMesh();
            if (geometry.releasesMeshOnceUploaded()) {
                drawn.releasing = node.geometry;
            }
            drawn.bounds = geometry.boundingBox();
            drawn.materials.reserve(geometry.materials.size());
            for (const auto& slot : geometry.materials) {
                drawn.materials.push_back(material(slot));
            }
        }
        entry.renderingOrder = node.renderingOrder;
        entry.castsShadow = node.castsShadow;
        entry.categoryMask = node.categoryMask;
        // Copied out before the entry is moved; a reference into the node list would not do, as
        // the recursion grows it.
        const Matrix4 world = entry.world;
        const float opacity = entry.opacity;
        const bool childrenOverlay = entry.overlay;
        snapshot.nodes.push_back(std::move(entry));
        for (const auto& child : node.children()) {
            visit(*child, world, opacity, childrenOverlay);
        }
    }
};

}  // namespace

FrameSnapshot FrameSnapshot::take(const Scene& scene, const Node& cameraNode) {
    FrameSnapshot snapshot;
    snapshot.camera = *cameraNode.camera;
    snapshot.cameraWorld = cameraNode.worldTransform();
    const DepthRange range = scene.depthRange(cameraNode);
    snapshot.zNear = range.zNear;
    snapshot.zFar = range.zFar;
    const PointOfView pointOfView{snapshot.cameraWorld, snapshot.camera.fieldOfViewDegrees};
    SnapshotWalk walk{pointOfView, snapshot, {}, {}};
    walk.visit(scene.root(), Matrix4::identity(), 1, false);
    snapshot.defaultLightingEnabled = scene.defaultLightingEnabled;
    snapshot.lightingEnvironment = scene.lightingEnvironment;
    walk.useImage(snapshot.lightingEnvironment.image);
    snapshot.background = scene.background;
    walk.useImage(snapshot.background.image);
    return snapshot;
}

// Compares with the live images, so the answer can change between calls.
bool FrameSnapshot::hasNewerImages() const {
    for (const ImageUse& use : images) {
        if (use.image->version() != use.version) {
            return true;
        }
    }
    return false;
}

}  // namespace mirel::engine
