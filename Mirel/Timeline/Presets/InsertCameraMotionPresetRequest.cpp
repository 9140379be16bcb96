/*
 * Converts a preset insertion request to and from a JSON object, using the same six key names in
 * both directions, so a field added to one method has to be added to the other.
 */
#include "Mirel/Timeline/Presets/InsertCameraMotionPresetRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::timeline {

InsertCameraMotionPresetRequest InsertCameraMotionPresetRequest::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    // The values fill the struct by position, so they must keep its declaration order.
    return {reader.string("projectID"),
            reader.int64("expectedRevision"),
            reader.string("requestID"),
            scene::sceneOperationAuthorFromJSON(reader.value("author"), reader.pathFor("author")),
            reader.string("presetID"),
            reader.number("startTimeSeconds")};
}

scene::JSONValue InsertCameraMotionPresetRequest::toJSON() const {
    return scene::JSONObject{
        {"projectID", projectID}, {"expectedRevision", scene::jsonInteger(expectedRevision)},
        {"requestID", requestID}, {"author", scene::sceneOperationAuthorToJSON(author)},
        {"presetID", presetID},   {"startTimeSeconds", startTimeSeconds}};
}

}  // namespace mirel::timeline
