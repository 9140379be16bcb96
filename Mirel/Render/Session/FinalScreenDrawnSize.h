#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Engine/HitTester.h"
#include "Mirel/Render/Offline/FinalFrameRendering.h"

namespace mirel::engine {
class Node;
class Scene;
class ViewProjection;
}  // namespace mirel::engine

namespace mirel::render {

// The size a device's screen is drawn at in an export's frames, as a share of its texture's size:
// an export's scaled copy of a screen recording need not be sharper than the screen is drawn.
namespace FinalScreenDrawnSize {

// The copy's margin over the largest size the screen is drawn at.
inline constexpr double kMargin = 1.25;
// The fewest texture pixels a copy keeps along the texture's long edge.
inline constexpr double kSmallestLongEdge = 128;
// The most times of an export at which the screens are measured: every frame of ten minutes at 30
// frames a second, so that a quick zoom or a screen crossing the frame is not missed between two
// of them (measuring eight screens takes about a tenth of a millisecond a frame).
inline constexpr std::size_t kLargestSampleCount = 18000;
// A screen counts as in the frame when it reaches the frame grown by this share of its size on
// each side.
inline constexpr double kFrameMargin = 0.25;

// One screen surface of a device, and its texture's size.
struct Screen {
    engine::Node* device = nullptr;
    std::string materialName;
    double textureWidth = 0;
    double textureHeight = 0;
};

// The viewport rectangle covered by the screen surface `materialName` of `device` (the nodes that
// show it, found as the screen installation finds its materials): none when the surface is not
// found or a corner of its nodes' bounding boxes lies behind the camera, at or before the near
// plane, beyond the far plane or at no finite point.
std::optional<engine::ScreenRect> drawnBounds(engine::Node& device, const std::string& materialName,
                                              const engine::ViewProjection& projection);

// The share of a texture of `textureWidth` x `textureHeight` a screen drawn over `bounds` needs:
// the rectangle's sides against the texture's (long against long), times kMargin, at least
// kSmallestLongEdge pixels along the long edge, at most 1; 1 for a size that is not finite (or a
// texture without pixels).
double textureShare(const engine::ScreenRect& bounds, double textureWidth, double textureHeight);

// The share of the texture the screen surface `materialName` of `device` needs as drawn through
// `projection`: the larger of textureShare of its drawnBounds and the share its nodes' own edges
// need (the longer local edge against the texture's long edge, the shorter against its short
// edge, times kMargin), so a screen foreshortened along its long edge (a phone laid back) keeps
// as many pixels across as it is drawn across. None when drawnBounds has none.
std::optional<double> drawnShare(engine::Node& device, const std::string& materialName,
                                 const engine::ViewProjection& projection, double textureWidth,
                                 double textureHeight);

// Each screen's largest texture share over `times` (the export's timeline times, at most
// kLargestSampleCount of them spread evenly, the first and last included) at which it is in the
// frame (see kFrameMargin), looking through `camera` at `output`'s size once `pose` has posed
// `scene` for a time: the smallest share for a screen never in the frame, 1 for one whose drawn
// size cannot be worked out at one of them (and for every screen without times or a camera).
// Throws support::OperationCancelled when `stop` is requested.
std::vector<double> largestTextureShares(const engine::Scene& scene, const engine::Node& camera,
                                         OutputSize output, const std::vector<Screen>& screens,
                                         const std::vector<double>& times,
                                         const std::function<void(double)>& pose,
                                         const std::stop_token& stop);

}  // namespace FinalScreenDrawnSize

}  // namespace mirel::render
