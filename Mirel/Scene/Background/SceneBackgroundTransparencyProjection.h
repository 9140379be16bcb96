#pragma once

namespace mirel::scene {

struct SceneDocument;
struct SceneGradientPresetID;

// Whether a background can let the transparent canvas show through, so that rendering and export
// keep an alpha channel. Stateless.
class SceneBackgroundTransparencyProjection {
public:
    // Reads the background (throwing its read failures) and answers by its mode: the colour's,
    // gradient's or preset's translucency, a sky not used as background, or transparent.
    static bool requiresAlphaPreservation(const SceneDocument& document);
    // Whether the built-in preset may draw anything not fully opaque; true for an unknown id.
    static bool presetMayContainTransparency(const SceneGradientPresetID& presetID);
};

}  // namespace mirel::scene
