/*
 * Pairs an instance identifier with a placement for hashing and JSON, leaving everything about the
 * placement to SceneDeviceTransform. Whether the identifier names an existing instance is not
 * looked at.
 */
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"

#include <functional>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

std::size_t SceneDeviceTransformUpdate::hash() const {
    std::size_t seed = std::hash<std::string>{}(instanceID);
    combineHash(seed, transform.hash());
    return seed;
}

SceneDeviceTransformUpdate SceneDeviceTransformUpdate::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceTransformUpdate update;
    update.instanceID = reader.string(kInstanceIDKey);
    // The nested decoder receives the path of its own key, so a failure deep inside the transform
    // can still be located from the outer record.
    update.transform =
        SceneDeviceTransform::fromJSON(reader.value(kTransformKey), reader.pathFor(kTransformKey));
    return update;
}

JSONValue SceneDeviceTransformUpdate::toJSON() const {
    return JSONObject{{std::string(kInstanceIDKey), instanceID},
                      {std::string(kTransformKey), transform.toJSON()}};
}

}  // namespace mirel::scene
