#pragma once

#include <string_view>

namespace mirel::scene {

struct SceneDocument;
struct SceneAudioTrack;
struct SceneAudioAssetRecord;

// The reducer steps of the three background audio operations. Each returns a changed copy and
// leaves the document as it was on failure; none changes the document's revision.
class SceneAudioOperationReducer {
public:
    // Import: the track and its new asset record, made by the operation `operationID` on this
    // document's revision. Adds the record, drops the audio records nothing refers to any more and
    // checks the reference.
    static SceneDocument importAudio(const SceneAudioTrack& track,
                                     const SceneAudioAssetRecord& asset,
                                     std::string_view operationID, const SceneDocument& document);
    // Update: the stored track with a new volume and mute flag.
    static SceneDocument updateAudio(double volume, bool muted, const SceneDocument& document);
    // Remove: no track, and no audio records nothing refers to. Succeeds without a track.
    static SceneDocument removeAudio(const SceneDocument& document);
};

}  // namespace mirel::scene
