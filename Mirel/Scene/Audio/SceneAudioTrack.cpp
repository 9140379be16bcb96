#include "Mirel/Scene/Audio/SceneAudioTrack.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kID = "id";
constexpr std::string_view kAssetID = "assetID";
constexpr std::string_view kVolume = "volume";
constexpr std::string_view kMuted = "muted";
constexpr std::string_view kLoop = "loop";
}  // namespace

SceneAudioTrack SceneAudioTrack::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneAudioTrack track;
    track.id = reader.string(kID);
    track.assetID = reader.string(kAssetID);
    track.volume = reader.number(kVolume);
    track.muted = reader.boolean(kMuted);
    track.loop = reader.boolean(kLoop);
    return track;
}

JSONValue SceneAudioTrack::toJSON() const {
    return JSONObject{
        {std::string(kID), id},         {std::string(kAssetID), assetID},
        {std::string(kVolume), volume}, {std::string(kMuted), muted},
        {std::string(kLoop), loop},
    };
}

}  // namespace mirel::scene
