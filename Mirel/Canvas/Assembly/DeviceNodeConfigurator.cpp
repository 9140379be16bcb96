/*
 * Writes stored device transforms onto scene nodes and paints a colour variant into a device's
 * materials. Evaluations are matched to nodes by instance ID and go through the same conversion as
 * a single transform, so both paths place a device alike. Painting checks each node with geometry
 * against its ancestors before touching its materials. Nothing is remembered between calls; all
 * results live in the nodes and materials passed in.
 */
#include "Mirel/Canvas/Assembly/DeviceNodeConfigurator.h"

#include <string_view>

#include "Mirel/Canvas/Devices/DeviceMaterialMarkers.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"

namespace mirel::canvas::DeviceNodeConfigurator {

namespace {

// True when the node or an ancestor is a screen, glass or shadow subtree, whose materials the
// device colour must never reach. A name that merely begins with "Shadows" protects nothing.
bool isProtectedColorSubtree(const engine::Node& node) {
    // The walk starts at the node itself and goes on to the topmost parent, so a mesh named "Body"
    // below "Screen_1" is protected too.
    for (const engine::Node* each = &node; each != nullptr; each = each->parent()) {
        const std::string_view name = each->name;
        if (name == "Screen" || name == "Glass" || name == "Shadows" ||
            name.starts_with("Screen_") || name.starts_with("Glass_")) {
            return true;
        }
    }
    return false;
}

}  // namespace

void applyTransform(const scene::SceneDeviceTransform& transform, float documentUnitScale,
                    engine::Node& node) {
    // Only the position takes the unit scale: with a scale of 10, a stored x of 1.5 becomes 15,
    // while a stored size factor of 1.5 stays 1.5.
    node.position = {static_cast<float>(transform.position.x) * documentUnitScale,
                     static_cast<float>(transform.position.y) * documentUnitScale,
                     static_cast<float>(transform.position.z) * documentUnitScale};
    node.orientation = {
        static_cast<float>(transform.rotation.x), static_cast<float>(transform.rotation.y),
        static_cast<float>(transform.rotation.z), static_cast<float>(transform.rotation.w)};
    node.scale = {static_cast<float>(transform.scale.x), static_cast<float>(transform.scale.y),
                  static_cast<float>(transform.scale.z)};
}

void applyEvaluations(const std::vector<scene::SceneDeviceTransformEvaluation>& evaluations,
                      float documentUnitScale,
                      const std::map<std::string, engine::Node*>& nodesByInstanceID) {
    for (const auto& evaluation : evaluations) {
        const auto node = nodesByInstanceID.find(evaluation.targetInstanceID);
        if (node != nodesByInstanceID.end() && node->second != nullptr) {
            applyTransform(evaluation.transform, documentUnitScale, *node->second);
        }
    }
}

void applyColor(const std::optional<catalog::ValidatedBundledDeviceColor>& color,
                engine::Node& node) {
    // No colour means no change, so a colour painted earlier stays in the materials.
    if (!color) {
        return;
    }
    const auto value =
        engine::Color::fromSRGB(static_cast<float>(color->red), static_cast<float>(color->green),
                                static_cast<float>(color->blue), static_cast<float>(color->alpha));
    node.visit([&](engine::Node& each) {
        if (!each.geometry || isProtectedColorSubtree(each)) {
            return true;
        }
        for (const auto& material : each.geometry->materials) {
            if (material && DeviceMaterialMarkers::hasMarker(material->name,
                                                             DeviceMaterialMarkers::kColorable)) {
                // The image and number are cleared so that the plain colour is the only base
                // colour source left. A material shared by several nodes changes on all of them.
                material->baseColor.image.reset();
                material->baseColor.number.reset();
                material->baseColor.color = value;
                material->baseColor.intensity = 1;
            }
        }
        return true;
    });
}

}  // namespace mirel::canvas::DeviceNodeConfigurator
