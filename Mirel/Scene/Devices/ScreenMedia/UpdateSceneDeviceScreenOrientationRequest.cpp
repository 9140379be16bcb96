/*
 * Converts the orientation request to and from JSON. Shared mutation fields go through common
 * helpers, the slot's own fields are handled here, and the policy travels as text.
 */
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceScreenOrientationRequest UpdateSceneDeviceScreenOrientationRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The orientation member has no default value, so it stays unset until the policy text has
    // been parsed; no path returns before that.
    UpdateSceneDeviceScreenOrientationRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    request.expectedDeviceID = reader.string("expectedDeviceID");
    request.screenSlotID = reader.string("screenSlotID");
    const std::string orientationText = reader.string("orientation");
    const auto orientationValue = sceneDeviceScreenOrientationPolicyFromString(orientationText);
    // An unknown text is reported under the path of "orientation" with the text at the end of the
    // message, and the optional is dereferenced only after this test.
    if (!orientationValue) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("orientation"),
                                  "Cannot initialize from invalid string value " + orientationText);
    }
    request.orientation = *orientationValue;
    return request;
}

JSONValue UpdateSceneDeviceScreenOrientationRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("expectedDeviceID", JSONValue(expectedDeviceID));
    object.set("screenSlotID", JSONValue(screenSlotID));
    // For a round trip, toString must give a text that
    // sceneDeviceScreenOrientationPolicyFromString accepts.
    object.set("orientation", JSONValue(toString(orientation)));
    return object;
}

}  // namespace mirel::scene
