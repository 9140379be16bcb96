/*
 * Writes environment lighting into a scene graph: it creates, updates or removes the reflection
 * probe node and replaces the environment the probe reflects. It keeps no state, so the node is
 * looked up by name on each call and the scene itself is the record of what is installed.
 * `synchronizeReflectionProbe` decides whether the node exists, and `synchronizeProbeEnvironment`
 * only refills one that does. Both pass the lighting through `probeContents`, which turns a flat
 * colour into a small picture.
 */
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentInstaller.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::canvas {

namespace {

using Installer = WorkspaceSceneEnvironmentInstaller;

// The probe node's fixed placement: the last component is exactly 2^-19.
constexpr engine::Vector3 kProbePosition{0, 0.6548421f, 0.0000019073486328125f};
// Together with the half extent of 5 this makes the box reach 500 units from the node along each
// axis in the root's space.
constexpr float kProbeScale = 100;
constexpr float kProbeHalfExtent = 5;  // box extents of 10 in the node's space

// Null while the probe is switched off, so callers must check. `synchronizeReflectionProbe` adds
// the node directly under the root.
engine::Node* probeNode(engine::Scene& scene) {
    return scene.root().childNode(Installer::kReflectionProbeNodeName, false);
}

}  // namespace

// Returns the scene to empty lighting without helper nodes. `defaultLightingEnabled` is left as it
// was, for the caller to set.
void Installer::reset(engine::Scene& scene) {
    scene.lightingEnvironment = engine::LightingEnvironment{};
    scene.lightingEnvironment.intensity = 1;
    synchronizeProbeEnvironment(engine::LightingEnvironment{}, scene);
    if (engine::Node* simple = scene.root().childNode(kSimpleLightingNodeName, true)) {
        simple->removeFromParent();
    }
    if (engine::Node* probe = probeNode(scene)) {
        probe->removeFromParent();
    }
}

void Installer::synchronizeProbeEnvironment(const engine::LightingEnvironment& contents,
                                            engine::Scene& scene) {
    engine::Node* node = probeNode(scene);
    if (node == nullptr || !node->reflectionProbe) {
        return;
    }
    // The intensity belongs to the probe's current environment and would be overwritten by the
    // assignment, so it is saved and put back. It is separate from the probe's own `intensity`,
    // which stays untouched.
    const float intensity = node->reflectionProbe->environment.intensity;
    node->reflectionProbe->environment = probeContents(contents);
    node->reflectionProbe->environment.intensity = intensity;
}

// Can be called again at will: a node found by name is reused and has its placement rewritten, so
// changes made to it elsewhere do not last.
void Installer::synchronizeReflectionProbe(const scene::SceneEnvironmentSettings& settings,
                                           engine::Scene& scene) {
    engine::Node* node = probeNode(scene);
    if (!settings.reflectionProbeEnabled) {
        if (node != nullptr) {
            node->removeFromParent();
        }
        return;
    }
    // Owns a new node until it joins the scene; `node` points to the same object and stays valid
    // when ownership moves.
    std::unique_ptr<engine::Node> created;
    if (node == nullptr) {
        created = engine::Node::make(std::string(kReflectionProbeNodeName));
        node = created.get();
    }
    node->name = std::string(kReflectionProbeNodeName);
    node->isHidden = false;
    node->position = kProbePosition;
    node->scale = {kProbeScale, kProbeScale, kProbeScale};
    // Starts from the existing probe, so fields not set below keep their values.
    engine::ReflectionProbe probe = node->reflectionProbe.value_or(engine::ReflectionProbe{});
    // A setting equal to `kProbeIntensityUnit` gives 1, and half of it gives 0.5.
    probe.intensity = static_cast<float>(settings.reflectionProbeIntensity / kProbeIntensityUnit);
    probe.extent =
        engine::Box::fromCorners({-kProbeHalfExtent, -kProbeHalfExtent, -kProbeHalfExtent},
                                 {kProbeHalfExtent, kProbeHalfExtent, kProbeHalfExtent});
    probe.parallaxCorrection = true;
    // A starting value taken from the scene's lighting at this moment;
    // `synchronizeProbeEnvironment` replaces it when other contents are installed.
    probe.environment = probeContents(scene.lightingEnvironment);
    probe.environment.intensity = 1;
    node->reflectionProbe = probe;
    // Added last, so the node enters the scene fully configured.
    if (created) {
        scene.root().addChild(std::move(created));
    }
}

// Pictures and empty environments pass through unchanged; only a flat colour is converted, so a
// probe filled here never holds a bare colour.
engine::LightingEnvironment Installer::probeContents(const engine::LightingEnvironment& contents) {
    if (contents.source != engine::EnvironmentSource::color) {
        return contents;
    }
    // The colour as 8-bit sRGB with straight alpha, two pixels wide.
    const engine::Color c = contents.color;
    // The colour components are held as linear light and need the sRGB curve before they become
    // bytes; alpha is not a light value and skips it.
    const std::uint8_t pixel[4] = {
        WorkspaceSceneBackgroundGradientRenderer::byte(engine::linearToSRGB(c.red)),
        WorkspaceSceneBackgroundGradientRenderer::byte(engine::linearToSRGB(c.green)),
        WorkspaceSceneBackgroundGradientRenderer::byte(engine::linearToSRGB(c.blue)),
        WorkspaceSceneBackgroundGradientRenderer::byte(c.alpha)};
    engine::ImageData image;
    image.width = 2;
    image.height = 1;
    image.format = engine::PixelFormat::rgba8SRGB;
    // Two pixels by one row at four bytes each make 8 bytes; this must agree with the width,
    // height and format above.
    image.bytes = {pixel[0], pixel[1], pixel[2], pixel[3], pixel[0], pixel[1], pixel[2], pixel[3]};
    return engine::LightingEnvironment::ofEquirectangular(engine::Image::make(std::move(image)),
                                                          contents.intensity);
}

std::optional<engine::LightingEnvironment> Installer::solidColorContents(
    const scene::SceneEnvironmentSettings& settings) {
    const scene::SceneLinearBackgroundSettings& linear = settings.linear;
    // Only a gradient that looks the same everywhere qualifies. Start and end both (1, 0, 0, 1)
    // give a flat red; a different end colour, noise or the three-dimensional form gives nullopt,
    // and the caller has to load a picture instead.
    if (settings.mode != scene::SceneEnvironmentMode::linear || linear.isThreeDimensional ||
        linear.noiseEnabled || linear.startColor != linear.endColor) {
        return std::nullopt;
    }
    const scene::SceneBackgroundColor& c = linear.startColor;
    return engine::LightingEnvironment::ofColor(
        engine::Color::fromSRGB(static_cast<float>(c.red), static_cast<float>(c.green),
                                static_cast<float>(c.blue), static_cast<float>(c.alpha)));
}

}  // namespace mirel::canvas
