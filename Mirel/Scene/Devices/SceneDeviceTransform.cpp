#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kPosition = "position";
constexpr const char* kRotation = "rotation";
constexpr const char* kScale = "scale";
constexpr const char* kExtensionFields = "extensionFields";
}  // namespace

std::size_t SceneDeviceTransform::hash() const {
    std::size_t seed = position.hash();
    combineHash(seed, rotation.hash());
    combineHash(seed, scale.hash());
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

SceneDeviceTransform SceneDeviceTransform::fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceTransform transform;
    transform.position =
        SceneDevicePosition::fromJSON(reader.value(kPosition), reader.pathFor(kPosition));
    transform.rotation =
        SceneDeviceQuaternion::fromJSON(reader.value(kRotation), reader.pathFor(kRotation));
    transform.scale = SceneDeviceScale::fromJSON(reader.value(kScale), reader.pathFor(kScale));
    transform.extensionFields = reader.object(kExtensionFields).members();
    return transform;
}

JSONValue SceneDeviceTransform::toJSON() const {
    return JSONObject{{kPosition, position.toJSON()},
                      {kRotation, rotation.toJSON()},
                      {kScale, scale.toJSON()},
                      {kExtensionFields, extensionFields}};
}

}  // namespace mirel::scene
