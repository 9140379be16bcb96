/*
 * Finds, decodes and rewrites the background audio entry in a document's list of audio tracks.
 * Reading goes through storedTrack(), which picks the entry by role, decodes it, validates it and
 * remembers the outcome while a validation scope offers a place for it. Writing goes through
 * patchedStorageValue(), which changes just the members that differ, so unknown members survive
 * and an unchanged entry keeps its identity. That identity is what the remembered readings are
 * looked up by, so the two halves depend on each other.
 */
#include "Mirel/Scene/Audio/SceneAudioProjection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// Kept as a double because the overloads of holds() take a double or a bool, and an integer would
// be ambiguous between them.
constexpr double kAudioTrackSchemaVersion = 1;
// The members of a stored track in key order.
constexpr std::array<std::string_view, 7> kWrittenKeys = {
    kAssetIDKey, kIDKey, kLoopKey, kMutedKey, kRoleKey, kSchemaVersionKey, kVolumeKey};

constexpr std::string_view kMoreThanOneTrackMessage =
    "The project contains more than one background audio track.";
constexpr std::string_view kMalformedTrackMessage =
    "The stored background audio track is malformed.";

// An entry without a readable role is simply not the background track, so it neither fails a read
// nor counts as a second one.
bool hasBackgroundAudioRole(const JSONValue& entry) {
    const JSONObject* object = entry.object();
    if (object == nullptr || object->empty()) {
        return false;
    }
    const JSONValue* role = object->find(kRoleKey);
    return role != nullptr && role->string() != nullptr &&
           *role->string() == SceneAudioProjection::kRole;
}

}  // namespace

std::optional<SceneAudioTrack> SceneAudioProjection::decodedTrack(const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const JSONValue* schemaVersion = object->find(kSchemaVersionKey);
    const JSONValue* id = object->find(kIDKey);
    const JSONValue* assetID = object->find(kAssetIDKey);
    const JSONValue* volume = object->find(kVolumeKey);
    const JSONValue* muted = object->find(kMutedKey);
    const JSONValue* loop = object->find(kLoopKey);
    // The null tests stand before each dereference. The version must equal 1, and a version that
    // is not a number fails the same comparison. Only types are tested for the other members: a
    // volume of -3 decodes here and is refused later by the validator. The role is left to the
    // caller.
    if (schemaVersion == nullptr || schemaVersion->doubleValue() != kAudioTrackSchemaVersion ||
        id == nullptr || !id->isString() || assetID == nullptr || !assetID->isString() ||
        volume == nullptr || !volume->doubleValue() || muted == nullptr || !muted->isBool() ||
        loop == nullptr || !loop->isBool()) {
        return std::nullopt;
    }
    SceneAudioTrack track;
    track.id = *id->string();
    track.assetID = *assetID->string();
    track.volume = *volume->doubleValue();
    track.muted = *muted->boolean();
    track.loop = *loop->boolean();
    return track;
}

JSONValue SceneAudioProjection::storageValue(const SceneAudioTrack& track,
                                             const JSONValue* preserving) {
    // With nothing to preserve, a default value is passed on, and patchedStorageValue starts a new
    // object for a value that is not one.
    return patchedStorageValue(track, preserving != nullptr ? *preserving : JSONValue());
}

namespace {

// Whether the stored member is written exactly as the value would be.
bool holds(const JSONValue* member, std::string_view value) {
    const std::string* text = member == nullptr ? nullptr : member->string();
    return text != nullptr && *text == value;
}

// Compares bits because 0.0 == -0.0 although they are different values to store: a stored 0.0 does
// not hold -0.0 and gets rewritten.
bool holds(const JSONValue* member, double value) {
    const auto number = member == nullptr ? std::nullopt : member->number();
    return number && std::bit_cast<std::uint64_t>(*number) == std::bit_cast<std::uint64_t>(value);
}

// A missing or non-boolean member does not match. Text must reach holds() as a string_view, since
// a bare character pointer would convert to bool and choose this overload.
bool holds(const JSONValue* member, bool value) {
    return member != nullptr && member->boolean() == value;
}

// The tracks read within a validation scope, by the stored entry they were read from (held, so
// that its identity stays its own).
struct TrackReading {
    JSONValue entry;
    std::shared_ptr<const SceneAudioTrack> track;
};
using TrackReadings = SceneValidationMemo::RecentEntries<TrackReading, 4>;

// May return null, in which case there is nowhere to remember readings, so callers test the
// pointer before using it.
TrackReadings* trackReadings() {
    return SceneValidationMemo::slotState<TrackReadings>(SceneValidationMemo::Slot::audioTracks);
}

}  // namespace

JSONValue SceneAudioProjection::patchedStorageValue(const SceneAudioTrack& track,
                                                    const JSONValue& stored) {
    // The members are written in key order and an object keeps its members sorted by key, so one
    // pass over the stored members finds each (writing one member never changes a later one).
    static_assert(std::is_sorted(kWrittenKeys.begin(), kWrittenKeys.end()));
    const JSONObject* storedObject = stored.object();
    // Stays empty while the stored object needs no change. A value that is not an object gets an
    // empty one at once, so the result is then built from scratch.
    std::optional<JSONObject> written;
    if (storedObject == nullptr) {
        written.emplace();
    }
    const JSONObject::Member* next = storedObject == nullptr ? nullptr : storedObject->begin();
    const JSONObject::Member* end = storedObject == nullptr ? nullptr : storedObject->end();
    // Copies the stored object at the first member that differs.
    const auto set = [&](std::string_view key, const auto& value) {
        // With stored keys muted, note, role, the search for role steps over note and stops at
        // role. The cursor only moves forward, so the set calls must follow the order of
        // kWrittenKeys; a key asked for too late would look absent and be written needlessly.
        while (next != end && std::string_view(next->first) < key) {
            ++next;
        }
        if (holds(next != end && next->first == key ? &next->second : nullptr, value)) {
            return;
        }
        // The copy is made once and later writes add to it. The cursor keeps walking the stored
        // object, so changing the copy cannot disturb it.
        if (!written) {
            written.emplace(*storedObject);
        }
        written->set(std::string(key), JSONValue(value));
    };
    set(kAssetIDKey, std::string_view(track.assetID));
    set(kIDKey, std::string_view(track.id));
    set(kLoopKey, track.loop);
    set(kMutedKey, track.muted);
    set(kRoleKey, kRole);
    set(kSchemaVersionKey, kAudioTrackSchemaVersion);
    set(kVolumeKey, track.volume);
    // Returning the stored value itself lets isSameTree recognise an unchanged entry.
    return written ? JSONValue(std::move(*written)) : stored;
}

std::optional<SceneAudioProjection::StoredTrack> SceneAudioProjection::storedTrack(
    const SceneDocument& document) {
    const JSONValue* stored = nullptr;
    // Runs through the whole list even after a match, because a second background entry must be
    // reported rather than ignored.
    for (const JSONValue& entry : document.audioTracks) {
        if (hasBackgroundAudioRole(entry)) {
            if (stored != nullptr) {
                throw SceneAudioValidator::failure(kMoreThanOneTrackMessage);
            }
            // Points into the document's own list, so the StoredTrack is usable only while that
            // document lives and its list is not changed.
            stored = &entry;
        }
    }
    if (stored == nullptr) {
        return std::nullopt;
    }
    // The track is a pure function of its entry: a validation scope reads each entry (by
    // identity) once.
    TrackReadings* readings = trackReadings();
    // A hit skips both decoding and validation. That is sound because entries are remembered after
    // they have passed validation; a bad entry is never stored here and throws again on the next
    // read.
    if (readings != nullptr) {
        for (const TrackReading& reading : readings->entries) {
            if (SceneValidationMemo::isSameTree(reading.entry, *stored)) {
                return StoredTrack{stored, reading.track};
            }
        }
    }
    auto track = decodedTrack(*stored);
    if (!track) {
        throw SceneAudioValidator::failure(kMalformedTrackMessage);
    }
    SceneAudioValidator::validate(*track);
    StoredTrack result{stored, std::make_shared<const SceneAudioTrack>(std::move(*track))};
    if (readings != nullptr) {
        readings->remember(TrackReading{*stored, result.track});
    }
    return result;
}

std::optional<SceneAudioTrack> SceneAudioProjection::track(const SceneDocument& document) {
    const auto stored = storedTrack(document);
    if (!stored) {
        return std::nullopt;
    }
    return *stored->track;
}

SceneDocument SceneAudioProjection::replacing(std::shared_ptr<const SceneAudioTrack> track,
                                              const StoredTrack& stored,
                                              const SceneDocument& document) {
    // Requires a non-null track and a `stored` read from this same document, because the position
    // is found below by subtracting pointers into its list.
    SceneAudioValidator::validate(*track);
    JSONValue entry = patchedStorageValue(*track, *stored.entry);
    const std::size_t index = static_cast<std::size_t>(stored.entry - document.audioTracks.begin());
    // Both conditions matter: an unchanged entry that is not last must still move. With three
    // entries and the track at index 0, 0 + 1 is not 3, so the order [track, a, b] becomes [a, b,
    // track].
    if (index + 1 == document.audioTracks.size() &&
        SceneValidationMemo::isSameTree(entry, *stored.entry)) {
        return document;
    }
    // The entry holds the validated track as written, which decodes back exactly: the next
    // reading within a validation scope needs no second pass.
    if (TrackReadings* readings = trackReadings(); readings != nullptr && entry.isObject()) {
        // The entry is copied here because it is still needed for the result, while the track can
        // be moved since it is not used again.
        readings->remember(TrackReading{entry, std::move(track)});
    }
    SceneDocument result = document;
    if (index + 1 == result.audioTracks.size()) {
        result.audioTracks[index] = std::move(entry);
    } else {
        // The written track goes to the end of the list, as applying() puts it.
        result.audioTracks.erase(result.audioTracks.begin() + static_cast<std::ptrdiff_t>(index));
        result.audioTracks.push_back(std::move(entry));
    }
    return result;
}

SceneDocument SceneAudioProjection::applying(const std::optional<SceneAudioTrack>& track,
                                             const SceneDocument& document) {
    // Called for its exceptions: two background entries or an unreadable one stop the change
    // before eraseIf could remove them.
    SceneAudioProjection::track(document);
    if (track) {
        SceneAudioValidator::validated(*track);
    }
    // Keeps the old entry by value, so that its extra members can be carried into the new one
    // after the original is erased from the result.
    std::optional<JSONValue> previous;
    const auto found = std::find_if(document.audioTracks.begin(), document.audioTracks.end(),
                                    hasBackgroundAudioRole);
    if (found != document.audioTracks.end()) {
        previous = *found;
    }
    SceneDocument result = document;
    result.audioTracks.eraseIf(hasBackgroundAudioRole);
    if (track) {
        result.audioTracks.push_back(storageValue(*track, previous ? &*previous : nullptr));
    }
    return result;
}

}  // namespace mirel::scene
