/*
 * Maps a layout participant to and from a JSON object; the transform converts itself and is given
 * the path of its own key, so that a decoding failure can name the nested place.
 */
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutParticipant.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

SceneDeviceLayoutParticipant SceneDeviceLayoutParticipant::fromJSON(const JSONValue& value,
                                                                    const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return {reader.string("instanceID"),
            SceneDeviceTransform::fromJSON(reader.value("transform"), reader.pathFor("transform"))};
}

JSONValue SceneDeviceLayoutParticipant::toJSON() const {
    return JSONObject{{"instanceID", JSONValue(instanceID)}, {"transform", transform.toJSON()}};
}

}  // namespace mirel::scene
