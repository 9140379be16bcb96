/*
 * Converts the import request to and from JSON. Shared helpers handle the common mutation fields,
 * enumerations travel as text, and the media settings are nested objects with their own decoders.
 * The JSON written here is also what the import use case passes as the intent of its transaction,
 * so changing a key or a spelling changes that intent too.
 */
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

namespace {

// Reads a string and converts it with the given parser, whose empty result stands for unknown
// text. The failure then carries the path of the key and quotes the text. Value cannot be deduced
// from the arguments, so callers have to name it.
template <class Value, class Parse>
Value decodedEnumeration(const JSONRecordReader& reader, std::string_view key, Parse parse) {
    const std::string text = reader.string(key);
    const auto value = parse(text);
    if (!value) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "Cannot initialize from invalid string value " + text);
    }
    return *value;
}

}  // namespace

ImportSceneDeviceScreenMediaRequest ImportSceneDeviceScreenMediaRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneDeviceScreenMediaRequest request;
    readSceneMutationRequestFields(reader, request);
    request.sourceURL = reader.string("sourceURL");
    request.kind = decodedEnumeration<SceneBackgroundMediaKind>(reader, "kind",
                                                                sceneBackgroundMediaKindFromString);
    request.targetInstanceID = reader.string("targetInstanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    request.orientationPolicy = decodedEnumeration<SceneDeviceScreenOrientationPolicy>(
        reader, "orientationPolicy", sceneDeviceScreenOrientationPolicyFromString);
    // Presence is tested first because the helper reads its key as a required string.
    if (reader.optionalValue("automaticFallbackOrientation") != nullptr) {
        request.automaticFallbackOrientation = decodedEnumeration<SceneDeviceScreenOrientation>(
            reader, "automaticFallbackOrientation", sceneDeviceScreenOrientationFromString);
    }
    request.mediaPresentation = SceneBackgroundMediaPresentation::fromJSON(
        reader.value("mediaPresentation"), reader.pathFor("mediaPresentation"));
    // Playback is decoded whatever the kind is; the import use case drops it for an image.
    if (const JSONValue* playback = reader.optionalValue("videoPlayback")) {
        request.videoPlayback =
            SceneBackgroundVideoPlayback::fromJSON(*playback, reader.pathFor("videoPlayback"));
    }
    return request;
}

JSONValue ImportSceneDeviceScreenMediaRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("sourceURL", JSONValue(sourceURL));
    object.set("kind", JSONValue(toString(kind)));
    object.set("targetInstanceID", JSONValue(targetInstanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    object.set("orientationPolicy", JSONValue(toString(orientationPolicy)));
    if (automaticFallbackOrientation) {
        object.set("automaticFallbackOrientation",
                   JSONValue(toString(*automaticFallbackOrientation)));
    }
    object.set("mediaPresentation", mediaPresentation.toJSON());
    if (videoPlayback) {
        object.set("videoPlayback", videoPlayback->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
