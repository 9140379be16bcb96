/*
 * Converts a background audio track to and from the form used in operation payloads, with the
 * shared key constants on both sides. Role and schema version are absent here;
 * SceneAudioProjection adds them for the stored entry. Decoding checks no volume range, which is
 * left to SceneAudioValidator.
 */
#include "Mirel/Scene/Audio/SceneAudioTrack.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

SceneAudioTrack SceneAudioTrack::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneAudioTrack track;
    track.id = reader.string(kIDKey);
    track.assetID = reader.string(kAssetIDKey);
    track.volume = reader.number(kVolumeKey);
    track.muted = reader.boolean(kMutedKey);
    track.loop = reader.boolean(kLoopKey);
    return track;
}

JSONValue SceneAudioTrack::toJSON() const {
    return JSONObject{
        {std::string(kIDKey), id},         {std::string(kAssetIDKey), assetID},
        {std::string(kVolumeKey), volume}, {std::string(kMutedKey), muted},
        {std::string(kLoopKey), loop},
    };
}

}  // namespace mirel::scene
