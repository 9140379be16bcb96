/*
 * Sets up the scene's starting reflection probe from the profile's fixed values. It reuses the
 * matching child of the root or builds a detached node, writes placement and probe settings over
 * it, and attaches it only if it is new, so a repeated call updates the same node instead of
 * adding another.
 */
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderProfile.h"

#include <cmath>
#include <string>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentInstaller.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/ReflectionProbe.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::canvas {

void WorkspaceCanvasRenderProfile::applyReflectionProbe(engine::Scene& scene) const {
    if (!reflectionProbeEnabled) {
        return;
    }
    const std::string name(WorkspaceSceneEnvironmentInstaller::kReflectionProbeNodeName);
    engine::Node* node = nullptr;
    for (const auto& child : scene.root().children()) {
        if (child->name == name) {
            node = child.get();
            break;
        }
    }
    std::unique_ptr<engine::Node> created;
    if (node == nullptr) {
        created = engine::Node::make(name);
        node = created.get();
    }
    node->position = {0.0F, 0.6548421F, std::ldexp(1.0F, -19)};
    node->scale = {100, 100, 100};
    node->isHidden = false;
    // Starting from the node's present probe keeps whatever settings are not assigned below; a
    // node without one starts from a default probe.
    engine::ReflectionProbe probe = node->reflectionProbe.value_or(engine::ReflectionProbe{});
    probe.intensity = static_cast<float>(reflectionProbeIntensity /
                                         WorkspaceSceneEnvironmentInstaller::kProbeIntensityUnit);
    probe.extent = engine::Box::fromCorners({-5, -5, -5}, {5, 5, 5});
    probe.parallaxCorrection = true;
    probe.environment =
        WorkspaceSceneEnvironmentInstaller::probeContents(scene.lightingEnvironment);
    node->reflectionProbe = probe;
    if (created) {
        scene.root().addChild(std::move(created));
    }
}

}  // namespace mirel::canvas
