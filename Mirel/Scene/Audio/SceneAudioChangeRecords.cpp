/*
 * Converts the requests and results for updating and removing background audio to and from JSON.
 * The members common to mutation requests, and those common to results, are handled by shared
 * helpers; each type adds only what is its own, such as volume, mute or the track. Readers fill a
 * default-constructed value in place. These functions check form and not meaning, so a request
 * read here still has to pass the checks of its use case.
 */
#include "Mirel/Scene/Audio/SceneAudioChangeRecords.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"
#include "Mirel/Scene/Project/SceneMutationResultFields.h"

namespace mirel::scene {

namespace {

// The result's leading fields followed by its warnings; the track, where there is one, comes
// after them.
template <class Result>
JSONObject changeOutcomeJSON(const Result& result) {
    JSONObject object = sceneMutationResultFieldsJSON(result);
    object.set("warnings", encodeApplicationWarnings(result.warnings));
    return object;
}

}  // namespace

UpdateSceneAudioRequest UpdateSceneAudioRequest::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneAudioRequest request;
    readSceneMutationRequestFields(reader, request);
    // Any number is accepted here; the range 0 to 1 is enforced by
    // UpdateSceneAudioUseCase::execute().
    request.volume = reader.number("volume");
    request.muted = reader.boolean("muted");
    return request;
}

JSONValue UpdateSceneAudioRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("volume", JSONValue(volume));
    object.set("muted", JSONValue(muted));
    return object;
}

UpdateSceneAudioResult UpdateSceneAudioResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneAudioResult result;
    readSceneMutationResultFields(reader, result);
    // The nested reader gets the path of "track", so a failure inside the track is reported from
    // the root of the JSON and not from the track object.
    result.track = SceneAudioTrack::fromJSON(reader.value("track"), reader.pathFor("track"));
    result.warnings = decodeApplicationWarnings(reader, "warnings");
    return result;
}

JSONValue UpdateSceneAudioResult::toJSON() const {
    JSONObject object = changeOutcomeJSON(*this);
    // Added to the finished outcome object, which keeps the leading members and warnings identical
    // to those of a removal result.
    object.set("track", track.toJSON());
    return object;
}

RemoveSceneAudioRequest RemoveSceneAudioRequest::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RemoveSceneAudioRequest request;
    readSceneMutationRequestFields(reader, request);
    return request;
}

// A removal has no settings, so the shared request fields are its entire JSON form.
JSONValue RemoveSceneAudioRequest::toJSON() const {
    return sceneMutationRequestFieldsJSON(*this);
}

RemoveSceneAudioResult RemoveSceneAudioResult::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RemoveSceneAudioResult result;
    readSceneMutationResultFields(reader, result);
    // Warnings are read apart from the shared result fields, matching changeOutcomeJSON(), which
    // also writes them separately.
    result.warnings = decodeApplicationWarnings(reader, "warnings");
    return result;
}

JSONValue RemoveSceneAudioResult::toJSON() const {
    return changeOutcomeJSON(*this);
}

}  // namespace mirel::scene
