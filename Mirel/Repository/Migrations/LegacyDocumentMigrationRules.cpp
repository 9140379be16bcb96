/*
 * Holds the comparisons that decide whether stored content still has its legacy form, and the
 * routine that turns a list of payloads into one new document. Geometry is compared with a
 * tolerance, while identity, optics and image settings must be exactly equal. Migrations first
 * collect payloads with the help of the comparisons, then pass them on together, so that several
 * edits count as a single revision.
 */
#include "Mirel/Repository/Migrations/LegacyDocumentMigrationRules.h"

#include <cmath>
#include <limits>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"

namespace mirel::repository::LegacyDocumentMigrationRules {

using scene::SceneCameraSettings;

// NaN and infinity match nothing, not even themselves, so a damaged value is never taken for
// legacy content.
bool near(double lhs, double rhs) {
    return std::isfinite(lhs) && std::isfinite(rhs) && std::fabs(lhs - rhs) <= kTolerance;
}

bool nearZero(double value) {
    return std::isfinite(value) && std::fabs(value) <= kTolerance;
}

bool sameVector(const SceneCameraSettings::Vector3& lhs, const SceneCameraSettings::Vector3& rhs) {
    return near(lhs.x, rhs.x) && near(lhs.y, rhs.y) && near(lhs.z, rhs.z);
}

bool sameOrientation(const SceneCameraSettings::EulerAngles& lhs,
                     const SceneCameraSettings::EulerAngles& rhs) {
    // A quaternion and its negation describe the same rotation, hence the absolute value of the
    // dot product. Whole turns are lost here: 0 and 360 degrees about one axis give a dot of -1
    // and count as equal, so a caller that cares about turns must look at the raw angles.
    const auto a = scene::SceneCameraOrientation::fromEulerDegrees(lhs);
    const auto b = scene::SceneCameraOrientation::fromEulerDegrees(rhs);
    const double dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return std::isfinite(dot) && std::fabs(dot - 1) <= kOrientationTolerance;
}

// The rig is left to the caller, which applies its own rule to pivot, position and orbit.
bool sameNonRig(const SceneCameraSettings& lhs, const SceneCameraSettings& rhs) {
    return lhs.id == rhs.id && lhs.name == rhs.name &&
           lhs.fieldOfViewDegrees == rhs.fieldOfViewDegrees &&
           lhs.clipping.zNear == rhs.clipping.zNear && lhs.clipping.zFar == rhs.clipping.zFar &&
           lhs.clipping.automaticallyAdjustsZRange == rhs.clipping.automaticallyAdjustsZRange &&
           lhs.imageAdjustments.contrast == rhs.imageAdjustments.contrast &&
           lhs.imageAdjustments.saturation == rhs.imageAdjustments.saturation &&
           lhs.imageAdjustments.vignettePower == rhs.imageAdjustments.vignettePower &&
           lhs.imageAdjustments.vignetteIntensity == rhs.imageAdjustments.vignetteIntensity &&
           lhs.lensEffects == rhs.lensEffects;
}

bool isMirelDefault(const scene::SceneMotionTiming& timing) {
    const auto* curve = timing.cubicBezierCurve();
    if (curve == nullptr) {
        return false;
    }
    const auto matches = [&](double x1, double y1, double x2, double y2) {
        return near(curve->x1, x1) && near(curve->y1, y1) && near(curve->x2, x2) &&
               near(curve->y2, y2);
    };
    // All four coordinates must fit the same curve; a mix such as (0.42, 0, 0.25, 1) fails both.
    return matches(0.42, 0, 0.58, 1) || matches(0.25, 0.1, 0.25, 1);
}

scene::SceneOperationResult applyingPayloads(
    const std::vector<scene::SceneOperationPayload>& payloads, const scene::SceneDocument& document,
    std::string_view identifier, std::chrono::system_clock::time_point timestamp) {
    if (payloads.empty()) {
        return {document, false};
    }
    scene::SceneDocument working = document;
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        const scene::SceneOperation operation{
            std::string(identifier) + "." + std::to_string(index), document.revision,
            scene::SceneOperationAuthor::migration, timestamp, payloads[index]};
        working = scene::SceneReducer::applying(operation, working).document;
        // Each operation names the input's revision as its base, so the revision is put back after
        // every step. Three payloads on revision 7 all run against 7 and end together as revision
        // 8.
        working.revision = document.revision;
    }
    // The update time is levelled before comparing, so payloads that altered nothing else, or
    // cancelled each other out, count as no change.
    scene::SceneDocument probe = working;
    probe.metadata.updatedAt = document.metadata.updatedAt;
    if (probe == document) {
        return {document, false};
    }
    // Tested before adding, since signed overflow is undefined, and only after a real change is
    // known, so a document at the last revision with nothing to migrate still passes.
    if (document.revision == std::numeric_limits<std::int64_t>::max()) {
        throw scene::SceneReducer::revisionExhaustedFailure();
    }
    working.revision = document.revision + 1;
    // The update time never moves backwards, even when the clock lags behind the stored time.
    working.metadata.updatedAt =
        document.metadata.updatedAt < timestamp ? timestamp : document.metadata.updatedAt;
    return {std::move(working), true};
}

}  // namespace mirel::repository::LegacyDocumentMigrationRules
