#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The project's single background audio track: the audio asset it plays under the timeline, its
// level from 0 to 1, and mute and loop flags. Stored as the "audioTracks" entry whose "role" is
// "background_audio" (see SceneAudioProjection).
struct SceneAudioTrack {
    static constexpr std::string_view kTrackID = "background_audio";

    std::string id{kTrackID};
    std::string assetID;
    double volume = 1;
    bool muted = false;
    bool loop = true;

    friend bool operator==(const SceneAudioTrack&, const SceneAudioTrack&) = default;

    // Coding form of operation payloads, results and receipts: "id", "assetID", "volume",
    // "muted", "loop", all required. Throws JSONDecodingFailure.
    static SceneAudioTrack fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
