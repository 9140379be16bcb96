#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneOperationResult.h"

namespace mirel::scene {
struct SceneMotionTiming;
}

namespace mirel::repository {

// The comparisons by which legacy content is recognised (exact identifiers aside), and the one way
// a migration applies its operations.
namespace LegacyDocumentMigrationRules {

inline constexpr double kTolerance = 0.000001;
inline constexpr double kOrientationTolerance = 0.00000001;

// Both finite and at most 0.000001 apart.
bool near(double lhs, double rhs);
bool nearZero(double value);
bool sameVector(const scene::SceneCameraSettings::Vector3& lhs,
                const scene::SceneCameraSettings::Vector3& rhs);
// The unit quaternions of both Euler rotations agree up to sign: |dot| finite and within 1e-8
// of 1.
bool sameOrientation(const scene::SceneCameraSettings::EulerAngles& lhs,
                     const scene::SceneCameraSettings::EulerAngles& rhs);
// Everything but the rig exactly equal: identity, field of view, clipping, image adjustments and
// lens effects.
bool sameNonRig(const scene::SceneCameraSettings& lhs, const scene::SceneCameraSettings& rhs);
// A cubic Bezier whose control points are each near (0.42, 0, 0.58, 1) or (0.25, 0.1, 0.25, 1).
bool isMirelDefault(const scene::SceneMotionTiming& timing);

// Applies `payloads` in order as operations "<identifier>.<index>" authored `migration` at
// `timestamp`, each against the input's revision. Nothing changed gives the input with `changed`
// false; otherwise the revision advances by exactly one and the update time moves to the
// timestamp when that is later. Reducer failures pass unchanged; a revision that can no longer
// advance fails with the reducer's exhausted-revision failure.
scene::SceneOperationResult applyingPayloads(
    const std::vector<scene::SceneOperationPayload>& payloads, const scene::SceneDocument& document,
    std::string_view identifier, std::chrono::system_clock::time_point timestamp);

}  // namespace LegacyDocumentMigrationRules

}  // namespace mirel::repository
