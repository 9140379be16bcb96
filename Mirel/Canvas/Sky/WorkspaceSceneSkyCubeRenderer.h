#pragma once

#include <array>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTextureKey.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::canvas {

// Renders the procedural sky of a key into a cube map. The sky itself is the Preetham daylight
// model; the key's parameters drive it as follows (all of them clamped to their stored ranges):
// - sunElevation 0...1 is the sun's height from the nadir (0) through the horizon (0.5) to the
//   zenith (1); sunAzimuth turns it about +Y, 0 placing it towards -Z. A sun below the horizon
//   dims the sky to night over about 11 degrees.
// - turbidity 0...1 is the model's T from 2 (clear) to 10 (hazy);
// - upperAtmosphereScattering 0...1 mixes up to 60 % of the horizon's haze into the whole sky;
// - groundAlbedo 0...1 is how much of the horizon's light the ground below it returns;
// - exposure 0...1 scales the radiance by 2^(4 exposure) before the tone curve 1 - e^-x;
// - gamma 0...1 is the exponent of the tone-mapped value (0 means the display's 1/2.2);
//   brightness adds up to 0.5, contrast scales about mid-grey by up to 2, saturation 0...10
//   scales the chroma by 1 + saturation / 10;
// - groundColor replaces the sky below horizonElevation (radians), blended over an angle of its
//   alpha in radians (0: a sharp edge).
// The tone-mapped picture is stored back in linear light (its 2.2 power), half floats.
class WorkspaceSceneSkyCubeRenderer {
public:
    WorkspaceSceneSkyCubeRenderer() = delete;

    static constexpr int kFaceSize = 128;

    // Six faces of `faceSize` (+X, -X, +Y, -Y, +Z, -Z, rows from the top, the engine's cube
    // layout) in rgba16Float. Nothing when `stop` is requested before or between faces.
    static std::optional<engine::ImageData> render(const WorkspaceSceneSkyTextureKey& key,
                                                   int faceSize = kFaceSize,
                                                   std::stop_token stop = {});

    // The stored (linear) colour of the sky along a direction, as `render` writes it.
    static std::array<float, 3> color(const WorkspaceSceneSkyTextureKey& key,
                                      engine::Vector3 direction);

    // The direction through the centre of texel (column, row) of a face of `faceSize`.
    static engine::Vector3 direction(int face, int column, int row, int faceSize);
};

}  // namespace mirel::canvas
