#pragma once

// Shared machinery of the clip projections; included by their sources only.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/SceneAnimationClipJSONBridge.h"
#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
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

// The same clips as `sortedClips` with `keep` accepting all, in the same order, given as the
// document's own caches (valid while the document is) instead of copies.
template <typename Clip>
std::vector<const std::shared_ptr<const Clip>*> sortedCaches(const SceneDocument& document,
                                                             Cache<Clip> cache,
                                                             double Clip::*startTime) {
    std::vector<const std::shared_ptr<const Clip>*> clips;
    clips.reserve(document.animationClips.size());
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        if (const auto& clip = record.*cache) {
            clips.push_back(&clip);
        }
    }
    std::stable_sort(clips.begin(), clips.end(), [startTime](const auto* lhs, const auto* rhs) {
        return startsBefore((**lhs).*startTime, (**lhs).id, (**rhs).*startTime, (**rhs).id);
    });
    return clips;
}

// The fingerprint of every clip of one kind (cache addresses in record order) on the canvas
// timing, for the clip steps whose only other input is whether the clips' targets exist. A
// recorded one holds a copy of the records, which keeps the addresses alive.
template <typename Clip>
SceneValidationMemo::Fingerprint clipSetFingerprint(const SceneDocument& document,
                                                    Cache<Clip> cache) {
    SceneValidationMemo::Fingerprint fingerprint;
    std::vector<std::uintptr_t>& words = fingerprint.words;
    words.reserve(document.animationClips.size() + 2);
    // The canvas first: it tells apart most fingerprints that differ.
    words.push_back(std::bit_cast<std::uint64_t>(document.canvas.duration));
    words.push_back(std::bit_cast<std::uint64_t>(document.canvas.frameRate));
    for (const SceneAnimationClipRecord& record : document.animationClips) {
        words.push_back(reinterpret_cast<std::uintptr_t>((record.*cache).get()));
    }
    return fingerprint;
}

// Records a pass of a clip step on `fingerprint` (from `clipSetFingerprint`).
void rememberClipSetPass(SceneValidationMemo::Step step,
                         SceneValidationMemo::Fingerprint fingerprint,
                         const SceneDocument& document);

// Keeps the document's clip records (and the typed clips they hold) alive and unchanged for
// remembered passes to address.
std::shared_ptr<const void> heldClipRecords(const SceneDocument& document);

// A clip of either list shape above.
template <typename Clip>
const Clip& clipOf(const Clip& clip) {
    return clip;
}
template <typename Clip>
const Clip& clipOf(const std::shared_ptr<const Clip>* cache) {
    return **cache;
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

// The memo of stored clip entries by the exact JSON they were written from.
namespace SceneAnimationClipStore {
const SceneAnimationClipRecord* stored(const JSONValue& written);
void remember(const JSONValue& written, const SceneAnimationClipRecord& record);
}  // namespace SceneAnimationClipStore

// Replaces the first record of that kind with the clip's identifier by the clip merged over its
// stored JSON (unknown keys kept), or appends a new record. `stamp` sees each record stored with
// exactly the clip's own entry (nothing of an older entry kept) before it is stored.
template <typename Clip, typename Stamp = void (*)(SceneAnimationClipRecord&, const Clip&)>
SceneDocument upserting(
    const Clip& clip, const SceneDocument& document, Cache<Clip> cache,
    const SceneAnimationClipJSONBridge::MergeSchema& schema,
    Stamp stamp = [](SceneAnimationClipRecord&, const Clip&) {}) {
    // The clip's JSON is stored as written out as text and read back losslessly, so a value that
    // cannot be written fails here (JSONEncodingFailure) instead of reaching the document. The
    // entry and its reading are a pure function of the clip's JSON: within a validation scope
    // the exact same JSON gives the entry (and typed cache) read before.
    const JSONValue written = clip.toJSON();
    SceneAnimationClipRecord record;
    if (const SceneAnimationClipRecord* remembered = SceneAnimationClipStore::stored(written)) {
        record = *remembered;
    } else {
        record = SceneAnimationClipRecord(
            LosslessJSONValueCodec::decode(LosslessJSONValueCodec::encode(written)));
        SceneAnimationClipStore::remember(written, record);
    }
    const JSONValue& authored = record.rawValue;
    SceneDocument result = document;
    for (SceneAnimationClipRecord& stored : result.animationClips) {
        if (const auto& storedClip = stored.*cache; storedClip && storedClip->id == clip.id) {
            // When nothing of the stored entry survives the merge, the merged entry has exactly
            // the authored content, already read above.
            if (SceneAnimationClipJSONBridge::isMergeAuthoredOnly(stored.rawValue, authored,
                                                                  &schema)) {
                stamp(record, clip);
                stored = std::move(record);
            } else {
                stored = SceneAnimationClipRecord(
                    SceneAnimationClipJSONBridge::merging(stored.rawValue, authored, &schema));
            }
            return result;
        }
    }
    stamp(record, clip);
    result.animationClips.push_back(std::move(record));
    return result;
}

// The document without every record of that kind whose clip `matches`.
template <typename Clip, typename Matches>
SceneDocument removing(const SceneDocument& document, Cache<Clip> cache, Matches matches) {
    SceneDocument result = document;
    result.animationClips.eraseIf([&](const SceneAnimationClipRecord& record) {
        const auto& clip = record.*cache;
        return clip && matches(*clip);
    });
    return result;
}

}  // namespace mirel::scene::SceneClipProjectionSupport
