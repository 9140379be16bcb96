/*
 * Converts the request and result records of the two background audio installations, from a local
 * file and from the catalog, to and from JSON. A fromJSON opens a JSONRecordReader on the value,
 * lets the scene mutation helpers fill the fields common to project changes, then reads the
 * record's own members. The matching toJSON starts from the object those helpers build and adds
 * the same members. Both result types share one pair of templates for the installed track, asset,
 * byte count, digest and warnings.
 */
#include "Mirel/Scene/Audio/SceneAudioImportRecords.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

// The members both audio installations report after the leading fields and their own.
template <class Result>
void readInstalledAudio(const JSONRecordReader& reader, Result& result) {
    // Nested records receive the path of their own member, so a failure inside the track or asset
    // is placed relative to the whole payload.
    result.track = SceneAudioTrack::fromJSON(reader.value("track"), reader.pathFor("track"));
    result.asset = SceneAudioAssetSummary::fromJSON(reader.value("asset"), reader.pathFor("asset"));
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeApplicationWarnings(reader, "warnings");
}

// Mirrors readInstalledAudio: a member added to one must be added to the other, or a result no
// longer survives a round trip.
template <class Result>
void setInstalledAudioJSON(const Result& result, JSONObject& object) {
    object.set("track", result.track.toJSON());
    object.set("asset", result.asset.toJSON());
    object.set("importedByteCount", jsonInteger(result.importedByteCount));
    object.set("sha256", JSONValue(result.sha256));
    object.set("warnings", encodeApplicationWarnings(result.warnings));
}

}  // namespace

ImportSceneAudioRequest ImportSceneAudioRequest::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneAudioRequest request;
    readSceneMutationRequestFields(reader, request);
    // The payload carries a file URL while the record holds a filesystem path; toJSON turns it
    // back with SceneFileURL::text.
    request.sourceURL = SceneFileURL::path(reader.string("sourceURL"));
    request.displayName = reader.optionalString("displayName");
    // No range is applied here. The limit of 0 to 1 is enforced by SceneAudioValidator when a
    // track is validated.
    request.volume = reader.number("volume");
    request.muted = reader.boolean("muted");
    return request;
}

JSONValue ImportSceneAudioRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("sourceURL", JSONValue(SceneFileURL::text(sourceURL)));
    // Tests presence, not content: an absent name leaves the key out, while a present but empty
    // name is still written as an empty string.
    if (displayName) {
        object.set("displayName", JSONValue(*displayName));
    }
    object.set("volume", JSONValue(volume));
    object.set("muted", JSONValue(muted));
    return object;
}

ImportSceneAudioResult ImportSceneAudioResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneAudioResult result;
    readSceneMutationResultFields(reader, result);
    readInstalledAudio(reader, result);
    return result;
}

JSONValue ImportSceneAudioResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    setInstalledAudioJSON(*this, object);
    return object;
}

InstallBackgroundAudioRequest InstallBackgroundAudioRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    InstallBackgroundAudioRequest request;
    readSceneMutationRequestFields(reader, request);
    request.audioID = reader.string("audioID");
    request.volume = reader.number("volume");
    request.muted = reader.boolean("muted");
    return request;
}

JSONValue InstallBackgroundAudioRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("audioID", JSONValue(audioID));
    object.set("volume", JSONValue(volume));
    object.set("muted", JSONValue(muted));
    return object;
}

InstallBackgroundAudioResult InstallBackgroundAudioResult::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    InstallBackgroundAudioResult result;
    readSceneMutationResultFields(reader, result);
    result.audioID = reader.string("audioID");
    // Reading order affects which bad member is met first, so audioID is looked at before the
    // shared block.
    readInstalledAudio(reader, result);
    return result;
}

JSONValue InstallBackgroundAudioResult::toJSON() const {
    JSONObject object = sceneMutationResultFieldsJSON(*this);
    object.set("audioID", JSONValue(audioID));
    setInstalledAudioJSON(*this, object);
    return object;
}

}  // namespace mirel::scene
