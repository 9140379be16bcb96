#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"

#include <functional>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kInstanceID = "instanceID";
constexpr const char* kTransform = "transform";
}  // namespace

std::size_t SceneDeviceTransformUpdate::hash() const {
    std::size_t seed = std::hash<std::string>{}(instanceID);
    combineHash(seed, transform.hash());
    return seed;
}

SceneDeviceTransformUpdate SceneDeviceTransformUpdate::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceTransformUpdate update;
    update.instanceID = reader.string(kInstanceID);
    update.transform =
        SceneDeviceTransform::fromJSON(reader.value(kTransform), reader.pathFor(kTransform));
    return update;
}

JSONValue SceneDeviceTransformUpdate::toJSON() const {
    return JSONObject{{kInstanceID, instanceID}, {kTransform, transform.toJSON()}};
}

}  // namespace mirel::scene
