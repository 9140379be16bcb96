/*
 * Shortens camera clips that end in a hold so that they end where the motion does, and expresses
 * the change as replace operations on the document. A clip qualifies only when its identifiers,
 * name, payload shape and hold start all match what is expected for its device; a mismatch leaves
 * it alone. The operations of the phone seed migration are appended after these, and the whole
 * list goes to the shared rules in one call with one timestamp.
 */
#include "Mirel/Repository/Migrations/LegacyResourceCameraAnimationMigration.h"

#include <cmath>
#include <vector>

#include "Mirel/Repository/Migrations/LegacyCameraIdentifiers.h"
#include "Mirel/Repository/Migrations/LegacyDocumentMigrationRules.h"
#include "Mirel/Repository/Migrations/LegacyZeroDurationPhoneSeedMigration.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository::LegacyResourceCameraAnimationMigration {

using namespace LegacyCameraIdentifiers;
using namespace LegacyDocumentMigrationRules;
using scene::SceneCameraAnimationClip;

// Built on the first call and shared by reference afterwards. Lookup is by the exact device name,
// and a device without an entry is left alone by genericTerminalHoldReplacement, so a new row
// widens the migration.
const std::map<std::string, double, std::less<>>& affectedMotionEndRelativeTimes() {
    static const std::map<std::string, double, std::less<>> table = {
        {"9-pro", 0.8431372549019607},
        {"apple-ipad-2021-magic-keyboard", 0.5},
        {"apple-ipad-m1-2021", 0.75},
        {"cleanphone", 0.8431372549019607},
        {"galaxy-note-20-ultra", 0.8431372549019607},
        {"galaxy-s25-plus", 0.8431372549019607},
        {"generic-phone-with-thin-bezel", 0.8431372549019607},
        {"glass-phone", 0.8431372549019607},
        {"imac-24", 0.87012987012987},
        {"iphone-11-pro", 0.8431372549019607},
        {"iphone-12-pro-bezel-less", 0.8431372549019607},
        {"iphone-13", 0.8431372549019607},
        {"iphone-13-mini", 0.8431372549019607},
        {"iphone-14-pro", 0.8431372549019607},
        {"iphone-14-pro-max", 0.8431372549019607},
        {"iphone-15-pro-max", 0.40965034547042195},
        {"iphone-16", 0.8431372549019607},
        {"iphone-16-plus", 0.8431372549019607},
        {"iphone-16-pro", 0.8431372549019607},
        {"iphone-16-pro-max", 0.9923937095160873},
        {"iphone12-2020", 0.8431372549019607},
        {"macbook-air-m1", 0.6577946768060836},
        {"macbook-pro-m3-16-inch", 0.8431372549019607},
        {"phone-display", 0.8431372549019607},
        {"pro-max-notchless", 0.8431372549019607},
        {"samsung-s21", 0.8203592814371257},
        {"watch-series-6-44-mm", 0.8431372549019607},
        {"watch-series-7-45-mm", 0.8431372549019607},
    };
    return table;
}

std::optional<SceneCameraAnimationClip> genericTerminalHoldReplacement(
    const SceneCameraAnimationClip& clip) {
    if (clip.id.rfind(kResourceClipPrefix, 0) != 0) {
        return std::nullopt;
    }
    const std::string device = clip.id.substr(kResourceClipPrefix.size());
    const auto& table = affectedMotionEndRelativeTimes();
    const auto hold = table.find(device);
    if (hold == table.end() || clip.targetCameraID != std::string(kResourceCameraPrefix) + device ||
        clip.name != kResourceClipName || clip.sourcePresetID) {
        return std::nullopt;
    }
    const auto& motion = clip.motionPayload;
    // Two keyframes are the minimum, because one is removed below and the code then reads the last
    // of those that remain.
    if (motion.schemaVersion != 3 ||
        motion.rotationInterpolation !=
            scene::SceneCameraRotationInterpolation::authoredEulerTurns ||
        !motion.keyframes || motion.keyframes->size() < 2) {
        return std::nullopt;
    }
    std::vector<scene::SceneCameraMotionKeyframe> keyframes = *motion.keyframes;
    if (!near(keyframes.back().relativeTime, 1) ||
        keyframes.back().timing.kind() != scene::SceneMotionTiming::Kind::linear) {
        return std::nullopt;
    }
    keyframes.pop_back();
    const double holdStart = keyframes.back().relativeTime;
    // Besides matching the table, the hold must start clear of both ends: the start is the divisor
    // for the rescaling, and a hold starting at the very end would leave nothing to cut.
    if (!std::isfinite(holdStart) || !(holdStart > kTolerance) || !(holdStart < 1 - kTolerance) ||
        !near(holdStart, hold->second)) {
        return std::nullopt;
    }
    const double duration = clip.endTime - clip.startTime;
    if (!std::isfinite(duration) || !(duration > 0)) {
        return std::nullopt;
    }
    for (auto& keyframe : keyframes) {
        keyframe.relativeTime /= holdStart;
    }
    keyframes.back().relativeTime = 1;
    // The new last keyframe takes over the clip's own end state and label position, so the
    // shortened motion finishes exactly where the clip says it ends.
    keyframes.back().settings = clip.endState;
    keyframes.back().labelsPosition = clip.endLabelsPosition;

    SceneCameraAnimationClip result = clip;
    result.motionPayload.keyframes = std::move(keyframes);
    result.endTime = clip.startTime + holdStart * duration;
    return result;
}

scene::SceneOperationResult applyingIfNeeded(const scene::SceneDocument& document,
                                             std::chrono::system_clock::time_point timestamp) {
    std::vector<scene::SceneOperationPayload> payloads;
    for (const auto& clip : scene::SceneCameraAnimationProjection::clips(document)) {
        if (auto replaced = genericTerminalHoldReplacement(clip)) {
            payloads.push_back(scene::SceneOperationPayload::ReplaceCameraAnimationClip{*replaced});
        }
    }
    // These are computed from the same unchanged document. The two seeded devices have no row in
    // the table above, so no clip is replaced by both migrations.
    for (auto& payload : LegacyZeroDurationPhoneSeedMigration::payloads(document)) {
        payloads.push_back(std::move(payload));
    }
    return applyingPayloads(payloads, document, kOperationIdentifier, timestamp);
}

}  // namespace mirel::repository::LegacyResourceCameraAnimationMigration
