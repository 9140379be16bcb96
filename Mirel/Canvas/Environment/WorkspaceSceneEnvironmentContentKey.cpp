/*
 * Reduces environment settings to the active mode's fields, so that settings asking for the same
 * picture compare equal and can share a cache entry.
 */
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentKey.h"

#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::canvas {

WorkspaceSceneEnvironmentContentKey WorkspaceSceneEnvironmentContentKey::make(
    const scene::SceneEnvironmentSettings& settings,
    const std::optional<WorkspaceSceneProjectFile>& imageFile) {
    using scene::SceneEnvironmentMode;
    switch (settings.mode) {
        case SceneEnvironmentMode::linear:
            return {Linear{settings.linear}};
        case SceneEnvironmentMode::gradientPreset:
            return {GradientPreset{settings.gradientPreset}};
        case SceneEnvironmentMode::image: {
            // Missing settings or a missing file leave the fields empty instead of failing here;
            // the resolver turns such a key down.
            Image image;
            if (settings.image) {
                image.reference = settings.image->reference;
                image.presentation = settings.image->presentation;
            }
            if (imageFile) {
                image.url = imageFile->standardized();
            }
            return {image};
        }
        case SceneEnvironmentMode::environmentPreset:
            return {EnvironmentPreset{settings.presetID}};
        case SceneEnvironmentMode::transparent:
            break;
    }
    // The preset takes part only while the probe is on, so changing it with the probe off leaves
    // the key equal.
    return {Transparent{settings.reflectionProbeEnabled ? std::optional(settings.presetID)
                                                        : std::nullopt}};
}

}  // namespace mirel::canvas
