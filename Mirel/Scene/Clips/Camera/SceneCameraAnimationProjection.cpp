#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Mirel/Scene/Clips/SceneClipProjectionSupport.h"
#include "Mirel/Scene/Common/SceneBitEquality.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene::SceneCameraAnimationProjection {

namespace support = SceneClipProjectionSupport;

std::vector<SceneCameraAnimationClip> clips(const SceneDocument& document,
                                            const std::optional<std::string>& targetCameraID) {
    return support::sortedClips(
        document, &SceneAnimationClipRecord::cachedCameraClip, &SceneCameraAnimationClip::startTime,
        [&](const SceneCameraAnimationClip& clip) {
            return !targetCameraID || clip.targetCameraID == *targetCameraID;
        });
}

bool containsOpaqueClips(const SceneDocument& document) {
    return std::any_of(document.animationClips.begin(), document.animationClips.end(),
                       [](const SceneAnimationClipRecord& record) { return record.isOpaque(); });
}

std::optional<SceneCameraAnimationClip> clip(const std::string& id, const SceneDocument& document) {
    return support::firstClip(document, &SceneAnimationClipRecord::cachedCameraClip, id);
}

SceneDocument upserting(const SceneCameraAnimationClip& clip, const SceneDocument& document) {
    return support::upserting(
        clip, document, &SceneAnimationClipRecord::cachedCameraClip,
        SceneAnimationClipJSONBridge::cameraClipSchema(),
        [](SceneAnimationClipRecord& record, const SceneCameraAnimationClip& authored) {
            if (record.cachedCameraClip) {
                record.cameraClipSource = std::make_shared<const SceneCameraAnimationClipSource>(
                    SceneCameraAnimationClipSource{record.rawValue, record.cachedCameraClip,
                                                   authored});
            }
        });
}

namespace {

// Whether the record still holds exactly the entry and cache written from its source.
bool isWrittenFromSource(const SceneAnimationClipRecord& record) {
    const SceneCameraAnimationClipSource* source = record.cameraClipSource.get();
    return source != nullptr && source->cache == record.cachedCameraClip &&
           source->stored.object() != nullptr &&
           source->stored.object() == record.rawValue.object();
}

// The records `retiming` patched within a validation scope, by the entry patched and the new
// times, so that the same edit gives the same record (and what was remembered about it applies).
struct RetimedClip {
    JSONValue patched;  // the entry before, held so its address stays its own
    std::uint64_t startBits = 0;
    std::uint64_t endBits = 0;
    SceneAnimationClipRecord record;
    // The typed clip the record's cache was copied from before its times were set.
    std::shared_ptr<const SceneCameraAnimationClip> from;
};
using RetimedClips = SceneValidationMemo::RecentEntries<RetimedClip, 16>;

bool differsOnlyInTimes(const SceneCameraAnimationClip& written,
                        const SceneCameraAnimationClip& clip) {
    SceneCameraAnimationClip retimed = written;
    retimed.startTime = clip.startTime;
    retimed.endTime = clip.endTime;
    return retimed == clip;
}

}  // namespace

SceneDocument retiming(const SceneCameraAnimationClip& clip, const SceneDocument& document) {
    const auto found =
        std::find_if(document.animationClips.begin(), document.animationClips.end(),
                     [&](const SceneAnimationClipRecord& record) {
                         return record.cachedCameraClip && record.cachedCameraClip->id == clip.id;
                     });
    if (found == document.animationClips.end() || !isWrittenFromSource(*found) ||
        !differsOnlyInTimes(found->cameraClipSource->authored, clip)) {
        return upserting(clip, document);
    }
    const SceneCameraAnimationClip& current = *found->cachedCameraClip;
    if (isSameBits(current.startTime, clip.startTime) &&
        isSameBits(current.endTime, clip.endTime)) {
        // Writing the clip again gives the entry it already has: the record stays as it is, so
        // what was remembered about it still applies.
        return document;
    }
    auto* retimed =
        SceneValidationMemo::slotState<RetimedClips>(SceneValidationMemo::Slot::retimedClips);
    const auto startBits = std::bit_cast<std::uint64_t>(clip.startTime);
    const auto endBits = std::bit_cast<std::uint64_t>(clip.endTime);
    const auto position = static_cast<std::size_t>(found - document.animationClips.begin());
    if (retimed != nullptr) {
        for (const RetimedClip& entry : retimed->entries) {
            if (entry.patched.object() == found->rawValue.object() &&
                entry.startBits == startBits && entry.endBits == endBits) {
                SceneDocument result = document;
                result.animationClips[position] = entry.record;
                return result;
            }
        }
    }
    // Writing the clip would give the entry written before with only the two time members
    // changed, to what their text reads back as; the typed reading changes in the same two
    // members. Every other member of the new entry is the old entry's own, so nothing of the
    // old entry is left out of the new one and no merge is needed.
    const JSONValue times = LosslessJSONValueCodec::decode(LosslessJSONValueCodec::encode(
        JSONValue(JSONObject{{"startTime", clip.startTime}, {"endTime", clip.endTime}})));
    const JSONRecordReader reader(times);
    JSONObject entry = *found->rawValue.object();
    entry.set("startTime", reader.value("startTime"));
    entry.set("endTime", reader.value("endTime"));
    auto cache = std::make_shared<SceneCameraAnimationClip>(*found->cachedCameraClip);
    cache->startTime = reader.number("startTime");
    cache->endTime = reader.number("endTime");

    SceneAnimationClipRecord record;
    record.rawValue = JSONValue(std::move(entry));
    record.cachedCameraClip = std::move(cache);
    record.cameraClipSource = std::make_shared<const SceneCameraAnimationClipSource>(
        SceneCameraAnimationClipSource{record.rawValue, record.cachedCameraClip, clip});

    if (retimed != nullptr) {
        retimed->remember(
            RetimedClip{found->rawValue, startBits, endBits, record, found->cachedCameraClip});
    }
    SceneDocument result = document;
    result.animationClips[position] = std::move(record);
    return result;
}

const SceneCameraAnimationClip* retimedFrom(const SceneCameraAnimationClip* cache) {
    const auto* retimed =
        SceneValidationMemo::slotState<RetimedClips>(SceneValidationMemo::Slot::retimedClips);
    if (retimed == nullptr || cache == nullptr) {
        return nullptr;
    }
    for (const RetimedClip& entry : retimed->entries) {
        if (entry.record.cachedCameraClip.get() == cache) {
            return entry.from.get();
        }
    }
    return nullptr;
}

SceneDocument removing(const std::string& clipID, const SceneDocument& document) {
    return support::removing(
        document, &SceneAnimationClipRecord::cachedCameraClip,
        [&](const SceneCameraAnimationClip& clip) { return clip.id == clipID; });
}

}  // namespace mirel::scene::SceneCameraAnimationProjection
