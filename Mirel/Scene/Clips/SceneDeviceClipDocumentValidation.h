#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/SceneDeviceClipValidation.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"

namespace mirel::scene::SceneDeviceClipValidation {

// The document check of the device clips of one kind whose canonical form reads only the clip and
// the canvas (screen scroll, articulation): every clip must name a device, overlap no clip on its
// track and be stored canonical. Within a validation scope, clips and clip sets that already passed
// are checked again only where the devices or the other clips can make them fail, in the order the
// full check reaches them, so the first failure is the same.
// `validatedAgainst(clip, devices, clips, excludingClipID)` is the kind's full check,
// `ensureNoOverlap(clip, range, clips, excludingClipID)` its overlap check and `failNotCanonical()`
// throws its failure for a stored clip that is not canonical.
template <typename Clip, typename ValidatedAgainst, typename EnsureNoOverlap,
          typename FailNotCanonical>
void validateClipsOfKind(const SceneDocument& document,
                         std::shared_ptr<const Clip> SceneAnimationClipRecord::*cache,
                         SceneValidationMemo::Step step, std::string_view deviceMissing,
                         const ValidatedAgainst& validatedAgainst,
                         const EnsureNoOverlap& ensureNoOverlap,
                         const FailNotCanonical& failNotCanonical) {
    using Memo = SceneValidationMemo;
    std::optional<Memo::Fingerprint> clipSet;
    if (Memo::isActive()) {
        clipSet = SceneClipProjectionSupport::clipSetFingerprint(document, cache);
        if (Memo::hasPassed(step, *clipSet)) {
            // These clips passed every other check on this canvas; only a device lookup can fail,
            // with the same failure for every clip.
            const bool hasClips = std::any_of(
                document.animationClips.begin(), document.animationClips.end(),
                [&](const SceneAnimationClipRecord& record) { return record.*cache != nullptr; });
            if (!hasClips) {
                return;
            }
            const auto devices = SceneDeviceProjection::sharedDevices(document);
            for (const SceneAnimationClipRecord& record : document.animationClips) {
                if (const auto& clip = record.*cache) {
                    requireDevice(*devices, clip->targetInstanceID, deviceMissing);
                }
            }
            return;
        }
    }
    const auto clips =
        SceneClipProjectionSupport::sortedCaches(document, cache, &Clip::startTimeSeconds);
    if (clips.empty()) {
        return;
    }
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    for (const std::shared_ptr<const Clip>* entry : clips) {
        const Clip& clip = **entry;
        const auto durationFloor = SceneClipTimeRange::durationFloor(
            clip.startTimeSeconds, clip.endTimeSeconds,
            SceneClipTimeRange::minimumLength(document.canvas.frameRate));
        if (Memo::hasClipPassed(entry->get(), document.canvas, durationFloor)) {
            requireDevice(*devices, clip.targetInstanceID, deviceMissing);
            ensureNoOverlap(
                clip,
                canonicalTimes(clip.startTimeSeconds, clip.endTimeSeconds, document.canvas).range,
                clips, std::optional<std::string>(clip.id));
            continue;
        }
        if (validatedAgainst(clip, *devices, clips, std::optional<std::string>(clip.id)) != clip) {
            failNotCanonical();
        }
        Memo::recordClipPass(*entry, document.canvas);
    }
    if (clipSet) {
        SceneClipProjectionSupport::rememberClipSetPass(step, std::move(*clipSet), document);
    }
}

}  // namespace mirel::scene::SceneDeviceClipValidation
