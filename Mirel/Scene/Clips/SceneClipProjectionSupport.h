#pragma once

// Shared machinery of the clip projections; included by their sources only.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipJSONBridge.h"
#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene::SceneClipProjectionSupport {

template <typename Clip>
using Cache = std::shared_ptr<const Clip> SceneAnimationClipRecord::*;

// Start time ascending, then identifier ascending; a NaN start sorts after every number so the
// order stays total.
inline bool startsBefore(double lhsStart, const std::string& lhsID, double rhsStart,
                         const std::string& rhsID) {
    const bool lhsNaN = std::isnan(lhsStart);
    const bool rhsNaN = std::isnan(rhsStart);
    if (lhsNaN != rhsNaN) {
        return rhsNaN;
    }
    if (!lhsNaN && lhsStart != rhsStart) {
        return lhsStart < rhsStart;
    }
    return lhsID < rhsID;
}

// The typed clips of one kind that `keep` accepts, in document order, then stably sorted by start
// time and identifier.
template <typename Clip, typename Keep>
std::vector<Clip> sortedClips(const SceneDocument& document, Cache<Clip> cache,
                              double Clip::*startTime, Keep keep) {
    std::vector<Clip> clips;
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto& clip = record.*cache; clip && keep(*clip)) {
            clips.push_back(*clip);
        }
    }
    std::stable_sort(clips.begin(), clips.end(), [startTime](const Clip& lhs, const Clip& rhs) {
        return startsBefore(lhs.*startTime, lhs.id, rhs.*startTime, rhs.id);
    });
    return clips;
}

// The first typed clip of one kind with the identifier, in document order.
template <typename Clip>
std::optional<Clip> firstClip(const SceneDocument& document, Cache<Clip> cache,
                              const std::string& id) {
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto& clip = record.*cache; clip && clip->id == id) {
            return *clip;
        }
    }
    return std::nullopt;
}

// The clip's JSON as a stored entry: written out as text and read back losslessly, so a value
// that cannot be written fails here (JSONEncodingFailure) instead of reaching the document.
template <typename Clip>
JSONValue storedJSON(const Clip& clip) {
    return LosslessJSONValueCodec::decode(LosslessJSONValueCodec::encode(clip.toJSON()));
}

// Replaces the first record of that kind with the clip's identifier by the clip merged over its
// stored JSON (unknown keys kept), or appends a new record.
template <typename Clip>
SceneDocument upserting(const Clip& clip, const SceneDocument& document, Cache<Clip> cache,
                        const SceneAnimationClipJSONBridge::MergeSchema& schema) {
    const JSONValue authored = storedJSON(clip);
    SceneAnimationClipRecord record(authored);
    SceneDocument result = document;
    for (SceneAnimationClipRecord& stored : result.animationClips) {
        if (const auto& storedClip = stored.*cache; storedClip && storedClip->id == clip.id) {
            stored = SceneAnimationClipRecord(
                SceneAnimationClipJSONBridge::merging(stored.rawValue, authored, &schema));
            return result;
        }
    }
    result.animationClips.push_back(std::move(record));
    return result;
}

// The document without every record of that kind whose clip `matches`.
template <typename Clip, typename Matches>
SceneDocument removing(const SceneDocument& document, Cache<Clip> cache, Matches matches) {
    SceneDocument result = document;
    std::erase_if(result.animationClips, [&](const SceneAnimationClipRecord& record) {
        const auto& clip = record.*cache;
        return clip && matches(*clip);
    });
    return result;
}

}  // namespace mirel::scene::SceneClipProjectionSupport
