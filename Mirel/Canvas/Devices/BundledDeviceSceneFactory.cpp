/*
 * Turns a .glb file into a checked device prototype in two stages. The first makePrototype reads
 * and parses the file and translates read, parse and memory failures into load failures with a
 * retryable flag. The second picks the one scene child that holds triangles, tests it against the
 * descriptor and the size limits, and only then clones it and edits the clone. The checks see the
 * source tree through const pointers that are valid only while that tree lives.
 */
#include "Mirel/Canvas/Devices/BundledDeviceSceneFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Mirel/Canvas/Devices/BundledDeviceAssetLoadFailure.h"
#include "Mirel/Canvas/Devices/DeviceMaterialMarkers.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GLBModelLoader.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::canvas {

namespace {

using AssetFailureKind = BundledDeviceAssetLoadFailure::Kind;

constexpr const char* kShadowsName = "Shadows";
// These limits apply in the scene root's space. An axis has extent only when its size is above
// kMinimumSize, so rounding noise on a flat model does not count as depth.
constexpr float kMinimumSize = 0.000001f;
constexpr float kMaximumExtent = 100000;
constexpr float kMaximumDistance = 1000000;

// Vertices alone are not enough: at least one element must form a triangle, so empty meshes and
// elements without triangles are passed over.
bool hasRenderableGeometry(const engine::Node& node) {
    if (!node.geometry) {
        return false;
    }
    const auto& mesh = node.geometry->mesh();
    if (mesh.positions.empty()) {
        return false;
    }
    return std::any_of(mesh.elements.begin(), mesh.elements.end(),
                       [](const engine::GeometryElement& e) { return e.triangleCount() >= 1; });
}

// The node followed by all its descendants, depth first in child order.
template <typename NodeType>
std::vector<NodeType*> descendants(NodeType& node) {
    std::vector<NodeType*> nodes;
    node.visit([&](NodeType& each) {
        nodes.push_back(&each);
        return true;
    });
    return nodes;
}

bool subtreeHasRenderableGeometry(const engine::Node& node) {
    bool found = false;
    node.visit([&](const engine::Node& each) {
        // Once found is true the test is skipped, so a node visited later cannot clear the result.
        found = found || hasRenderableGeometry(each);
        return !found;
    });
    return found;
}

bool isFinite(engine::Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Each screen surface must match a material of a renderable node by exact name. Repeated matches
// are fine, since several nodes may use one material, but a single match with an empty base colour
// refuses the model. With surfaces A and B and materials A, A, C, surface A gets 2 matches and B
// gets 0, so the result is false. A descriptor without surfaces passes.
bool hasRequiredScreenMaterials(const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
                                const std::vector<const engine::Node*>& renderable) {
    std::vector<const engine::Material*> materials;
    for (const auto* node : renderable) {
        for (const auto& material : node->geometry->materials) {
            if (material) {
                materials.push_back(material.get());
            }
        }
    }
    for (const auto& surface : descriptor.screenSurfaces) {
        std::size_t matches = 0;
        for (const auto* material : materials) {
            if (material->name != surface.materialName) {
                continue;
            }
            if (material->baseColor.isEmpty()) {
                return false;
            }
            ++matches;
        }
        if (matches == 0) {
            return false;
        }
    }
    return true;
}

bool hasRequiredArticulationTargets(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
    const std::vector<const engine::Node*>& deviceNodes) {
    for (const auto& articulation : descriptor.articulations) {
        // The name must be unique: 0 matches leave nothing to articulate and 2 leave the target
        // ambiguous. All device nodes are searched, so a pivot node without geometry qualifies.
        const auto count = std::count_if(
            deviceNodes.begin(), deviceNodes.end(),
            [&](const engine::Node* node) { return node->name == articulation.nodeName; });
        if (count != 1) {
            return false;
        }
    }
    return true;
}

// True when the node or one of its ancestors up to and including the asset root is "Shadows".
bool isInsideAuthoredShadow(const engine::Node& node, const engine::Node& assetRoot) {
    // The name is compared before the root test, so an asset root that is itself called "Shadows"
    // counts. Ending at the asset root keeps names above it from mattering.
    for (const engine::Node* each = &node; each != nullptr; each = each->parent()) {
        if (each->name == kShadowsName) {
            return true;
        }
        if (each == &assetRoot) {
            return false;
        }
    }
    return false;
}

struct Bounds {
    engine::Vector3 minimum;
    engine::Vector3 maximum;
};

// The box around the nodes' geometry corners in the root's space; absent when a corner is not
// finite there or there are no nodes.
std::optional<Bounds> combinedBounds(const std::vector<const engine::Node*>& nodes,
                                     const engine::Node& root) {
    if (nodes.empty()) {
        return std::nullopt;
    }
    constexpr float big = std::numeric_limits<float>::max();
    // The box starts inside out, so the first corner replaces both ends: after the corner (1, 2,
    // 3) minimum and maximum are both (1, 2, 3).
    Bounds bounds{{big, big, big}, {-big, -big, -big}};
    for (const auto* node : nodes) {
        for (const auto& corner : node->geometry->boundingBox().corners()) {
            // All corners are converted, not just minimum and maximum, because a rotated node can
            // turn any of them into the outermost one. The result may be larger than the mesh
            // itself.
            const engine::Vector3 p = node->convertPositionTo(corner, &root);
            if (!isFinite(p)) {
                return std::nullopt;
            }
            bounds.minimum = {std::min(bounds.minimum.x, p.x), std::min(bounds.minimum.y, p.y),
                              std::min(bounds.minimum.z, p.z)};
            bounds.maximum = {std::max(bounds.maximum.x, p.x), std::max(bounds.maximum.y, p.y),
                              std::max(bounds.maximum.z, p.z)};
        }
    }
    return bounds;
}

// Accepts a box with extent on at least two axes, so 2 x 1 x 0 passes as a flat panel while 2 x 0
// x 0 fails as a line. Size and position are limited separately: a box from -60000 to 60000 on x
// is near enough to the origin but, at 120000, too large, and a small box at x = 2000000 is too
// far away.
bool validRootSpaceBounds(const std::vector<const engine::Node*>& nodes, const engine::Node& root) {
    const auto bounds = combinedBounds(nodes, root);
    if (!bounds) {
        return false;
    }
    const float size[3] = {bounds->maximum.x - bounds->minimum.x,
                           bounds->maximum.y - bounds->minimum.y,
                           bounds->maximum.z - bounds->minimum.z};
    int extended = 0;
    float largest = 0;
    for (float s : size) {
        // Two finite corners can still lie so far apart that their difference overflows to
        // infinity.
        if (!std::isfinite(s) || s < 0) {
            return false;
        }
        extended += s > kMinimumSize ? 1 : 0;
        largest = std::max(largest, s);
    }
    if (extended < 2 || largest > kMaximumExtent) {
        return false;
    }
    const auto largestAbsolute = [](engine::Vector3 v) {
        return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    };
    const float low = largestAbsolute(bounds->minimum);
    const float high = largestAbsolute(bounds->maximum);
    return std::isfinite(low) && std::isfinite(high) && low <= kMaximumDistance &&
           high <= kMaximumDistance;
}

void assignCategory(std::uint32_t category, engine::Node& node) {
    node.visit([&](engine::Node& each) {
        each.categoryMask = category;
        return true;
    });
}

std::string lowerCased(std::string text) {
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char above 127 may become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::unique_ptr<engine::Node> BundledDeviceSceneFactory::makePrototype(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop) {
    support::throwIfCancelled(stop);
    const std::filesystem::path& model = descriptor.modelURL;
    // Case is ignored, so "Phone.GLB" passes. This failure depends on the path alone and is
    // therefore not retryable, unlike a missing file below.
    if (model.empty() || model.filename().empty() || lowerCased(model.extension()) != ".glb") {
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::resourceMissing);
    }
    const auto path = std::filesystem::absolute(model).lexically_normal();
    const engine::ModelLoadLimits limits;
    std::string bytes;
    try {
        // Only the model file itself must be a plain file; the catalog folder is trusted.
        bytes = support::readFileSafely(path, path.parent_path(), limits.maximumFileBytes);
    } catch (const support::SafeFileReadFailure& failure) {
        switch (failure.reason()) {
            case support::SafeFileReadFailureReason::notFound:
                // A model that is being installed or restored may be there on the next attempt.
                throw BundledDeviceAssetLoadFailure(AssetFailureKind::resourceMissing, true);
            case support::SafeFileReadFailureReason::unreadable:
                throw BundledDeviceAssetLoadFailure(AssetFailureKind::sceneUnreadable, true);
            // The remaining reasons are final, so the scene cache remembers the failure and does
            // not read the file again.
            default:
                throw BundledDeviceAssetLoadFailure(AssetFailureKind::sceneUnreadable);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the file, so a later request may try again.
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::sceneUnreadable, true);
    }
    // The token is looked at only between steps; a running read or parse is not interrupted. The
    // scene cache's default maker passes no token, which lets a shared load finish when one caller
    // cancels.
    support::throwIfCancelled(stop);
    std::unique_ptr<engine::Node> root;
    try {
        root = engine::GLBModelLoader::loadBytes(
            std::vector<std::uint8_t>(bytes.begin(), bytes.end()), limits);
    } catch (const engine::EngineFailure& failure) {
        // These bytes would parse the same way again, so the failure is final. Only the bounds
        // code is reported as bad geometry; every other engine failure counts as an unreadable
        // scene.
        throw BundledDeviceAssetLoadFailure(failure.code == "model_invalid_bounds"
                                                ? AssetFailureKind::invalidGeometry
                                                : AssetFailureKind::sceneUnreadable);
    } catch (const std::bad_alloc&) {
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::sceneUnreadable, true);
    }
    support::throwIfCancelled(stop);
    return makePrototype(*root, descriptor);
}

std::unique_ptr<engine::Node> BundledDeviceSceneFactory::makePrototype(
    const engine::Node& sceneRoot,
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) {
    const engine::Node* assetRoot = nullptr;
    // Scene children without triangles, such as empty nodes, are ignored. A second child with
    // triangles refuses the model, because the prototype is built from a single asset root.
    for (const auto& child : sceneRoot.children()) {
        if (!subtreeHasRenderableGeometry(*child)) {
            continue;
        }
        if (assetRoot != nullptr) {
            throw BundledDeviceAssetLoadFailure(AssetFailureKind::invalidGeometry);
        }
        assetRoot = child.get();
    }
    if (assetRoot == nullptr) {
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::invalidGeometry);
    }
    const auto deviceNodes = descendants(*assetRoot);
    std::vector<const engine::Node*> renderable;
    std::copy_if(deviceNodes.begin(), deviceNodes.end(), std::back_inserter(renderable),
                 [](const engine::Node* node) { return hasRenderableGeometry(*node); });
    if (renderable.empty()) {
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::invalidGeometry);
    }
    for (const auto* node : renderable) {
        // This local test also covers shadow meshes, which the root-space check further down
        // leaves out.
        const auto& box = node->geometry->boundingBox();
        if (!isFinite(box.minimum) || !isFinite(box.maximum)) {
            throw BundledDeviceAssetLoadFailure(AssetFailureKind::invalidGeometry);
        }
    }
    if (!hasRequiredScreenMaterials(descriptor, renderable) ||
        !hasRequiredArticulationTargets(descriptor, deviceNodes)) {
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::invalidGeometry);
    }
    // Authored shadows may reach far beyond the device, so they do not count towards its size. A
    // model whose triangles are all shadows leaves this list empty and is refused.
    std::vector<const engine::Node*> boundsNodes;
    std::copy_if(
        renderable.begin(), renderable.end(), std::back_inserter(boundsNodes),
        [&](const engine::Node* node) { return !isInsideAuthoredShadow(*node, *assetRoot); });
    // Measuring against the scene root includes the asset root's own transform, so a scale set
    // there counts towards the limits.
    if (!validRootSpaceBounds(boundsNodes, sceneRoot)) {
        throw BundledDeviceAssetLoadFailure(AssetFailureKind::invalidGeometry);
    }

    auto clone = assetRoot->clone();
    // The whole clone gets the device mask first; the loop then overwrites it for shadow subtrees.
    // In the opposite order the shadows would lose their own mask.
    assignCategory(kDeviceCategory, *clone);
    for (auto* node : descendants(*clone)) {
        // The reflection overlay on the screen glass mirrors the room only: a key light along
        // the view would paint its highlight as a blown disc over the user's picture.
        if (node->name == DeviceMaterialMarkers::kReflectionOverlayNodeName && node->geometry) {
            for (const auto& material : node->geometry->materials) {
                if (material) {
                    material->isLitByLights = false;
                }
            }
        }
        if (node->name != kShadowsName) {
            continue;
        }
        // Without a descriptor value the node keeps the opacity authored in the model. Only the
        // "Shadows" node is changed, not the nodes below it.
        if (descriptor.intrinsicShadowOpacity) {
            node->opacity = static_cast<float>(*descriptor.intrinsicShadowOpacity);
        }
        assignCategory(kShadowCategory, *node);
    }
    auto container = engine::Node::make(descriptor.deviceID);
    container->addChild(std::move(clone));
    return container;
}

}  // namespace mirel::canvas
