#pragma once

#include <string_view>

namespace mirel::engine {
class Scene;
}

namespace mirel::canvas {

// The fixed render profile of the canvas, made once when a canvas is built: the reference device
// it was tuned on, its authored shadow, and the reflection probe every canvas starts with (the
// environment controller takes the probe over from its first update on). Only the probe is
// applied; the rest is carried for reference.
struct WorkspaceCanvasRenderProfile {
    std::string_view referenceDeviceID = "mirel.phone.standard";
    bool reflectionProbeEnabled = true;
    double reflectionProbeIntensity = 200.0;
    std::string_view shadowNodeName = "Long_and_smooth_shadow";
    double shadowOpacity = 0.31;

    // Takes the root's direct child named "reflection probe" (or a new node, added to the root),
    // places it at (0, 0.6548421, 2^-19) with scale 100 and gives it a parallax-corrected probe
    // of extents 10 at the profile's intensity, reflecting the scene's current lighting. Nothing
    // when the probe is switched off.
    void applyReflectionProbe(engine::Scene& scene) const;
};

}  // namespace mirel::canvas
