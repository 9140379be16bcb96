#pragma once

#include <memory>
#include <optional>

#include "Mirel/Scene/Audio/SceneAudioTrack.h"

namespace mirel::scene {

struct SceneDocument;

// Reads and writes the background audio track, the "audioTracks" entry whose "role" is
// "background_audio". Other entries are never read or changed. Pure functions on copies.
class SceneAudioProjection {
public:
    static constexpr std::string_view kRole = "background_audio";

    // The validated track, or nothing when none is stored. Throws "invalid_audio" for two
    // background-audio entries or an unreadable one; the validator's failure passes through.
    static std::optional<SceneAudioTrack> track(const SceneDocument& document);

    // The stored background track with its validated value.
    struct StoredTrack {
        const JSONValue* entry = nullptr;  // an entry of the document's "audioTracks"
        std::shared_ptr<const SceneAudioTrack> track;
    };
    // What track() reads, with the entry it was read from; the same failures.
    static std::optional<StoredTrack> storedTrack(const SceneDocument& document);
    // applying(track, document) for a document whose stored track is `stored`: the same document,
    // with only the members of the stored entry that differ written (an entry that already holds
    // the track keeps its identity, and so does the list when the entry is already last).
    static SceneDocument replacing(std::shared_ptr<const SceneAudioTrack> track,
                                   const StoredTrack& stored, const SceneDocument& document);
    // The document with its track replaced by `track`, or removed when it is absent. The stored
    // entry's other members survive; the new entry goes to the end of "audioTracks". A document
    // whose stored track does not read cannot be changed.
    static SceneDocument applying(const std::optional<SceneAudioTrack>& track,
                                  const SceneDocument& document);

    // One stored entry as a track; nothing when it does not have the stored shape. Not validated.
    static std::optional<SceneAudioTrack> decodedTrack(const JSONValue& value);
    // The stored entry of a track, written over `preserving` so its other members stay.
    static JSONValue storageValue(const SceneAudioTrack& track,
                                  const JSONValue* preserving = nullptr);
    // The same entry written over the stored value (over an empty object when it is not one),
    // which comes back itself when every member already holds the value written for it.
    static JSONValue patchedStorageValue(const SceneAudioTrack& track, const JSONValue& stored);
};

}  // namespace mirel::scene
