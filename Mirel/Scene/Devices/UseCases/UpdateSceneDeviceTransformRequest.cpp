/*
 * Converts a single-instance transform request to and from JSON. The shared mutation fields go
 * through common helpers, and the transform reads and writes its own subtree.
 */
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/SceneMutationRequestFields.h"

namespace mirel::scene {

UpdateSceneDeviceTransformRequest UpdateSceneDeviceTransformRequest::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    UpdateSceneDeviceTransformRequest request;
    readSceneMutationRequestFields(reader, request);
    request.instanceID = reader.string("instanceID");
    // Passing the nested path lets a decoding failure point inside "transform" instead of at the
    // request as a whole.
    request.transform =
        SceneDeviceTransform::fromJSON(reader.value("transform"), reader.pathFor("transform"));
    return request;
}

JSONValue UpdateSceneDeviceTransformRequest::toJSON() const {
    JSONObject object = sceneMutationRequestFieldsJSON(*this);
    object.set("instanceID", JSONValue(instanceID));
    object.set("transform", transform.toJSON());
    return object;
}

}  // namespace mirel::scene
