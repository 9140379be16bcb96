#pragma once

#include <optional>

#include "Mirel/Scene/Camera/CameraAnimationInsertionCandidate.h"

namespace mirel::scene {

struct SceneDocument;

// Where a new clip of the active camera may go on the timeline and how long it is by default.
// Only the active camera's clips count; a document with legacy animation tracks or clip records
// this program cannot read gets no candidate. Times are put on the canvas's frame grid. Pure
// functions that never fail: they answer nothing instead.
namespace CameraAnimationInsertionPolicy {

// The range used when an animation is added at `time`: from the time on the frame grid, one
// second long, kept inside the free gap around the time and at least one frame long.
std::optional<CameraAnimationInsertionCandidate> defaultCandidate(const SceneDocument& document,
                                                                  double time);
// A proposed range on the frame grid, accepted only when it fits the free gap around its start
// and is at least the shortest clip long.
std::optional<CameraAnimationInsertionCandidate> validatedCandidate(
    const CameraAnimationInsertionCandidate& candidate, const SceneDocument& document);
// A range dragged from `from` to `to` (either way round), cut to the free gap around `from`;
// shorter than the shortest clip it falls back to the default candidate at `from`.
std::optional<CameraAnimationInsertionCandidate> draggedCandidate(const SceneDocument& document,
                                                                  double from, double to);

}  // namespace CameraAnimationInsertionPolicy

}  // namespace mirel::scene
