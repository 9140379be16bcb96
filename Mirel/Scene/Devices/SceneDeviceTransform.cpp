/*
 * Hashes, reads and writes a device placement by handing position, rotation and scale to their own
 * types and treating the extension fields as plain JSON. No range is checked and no rotation
 * normalised at this level; SceneDeviceValidator does both.
 */
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

std::size_t SceneDeviceTransform::hash() const {
    std::size_t seed = position.hash();
    combineHash(seed, rotation.hash());
    combineHash(seed, scale.hash());
    // The defaulted equality compares extension fields too, so they take part in the hash.
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

// Fields are decoded one statement at a time, so when several are bad the earliest in this order
// is reported.
SceneDeviceTransform SceneDeviceTransform::fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceTransform transform;
    transform.position =
        SceneDevicePosition::fromJSON(reader.value(kPositionKey), reader.pathFor(kPositionKey));
    transform.rotation =
        SceneDeviceQuaternion::fromJSON(reader.value(kRotationKey), reader.pathFor(kRotationKey));
    transform.scale =
        SceneDeviceScale::fromJSON(reader.value(kScaleKey), reader.pathFor(kScaleKey));
    transform.extensionFields = reader.object(kExtensionFieldsKey).members();
    return transform;
}

JSONValue SceneDeviceTransform::toJSON() const {
    return JSONObject{{std::string(kPositionKey), position.toJSON()},
                      {std::string(kRotationKey), rotation.toJSON()},
                      {std::string(kScaleKey), scale.toJSON()},
                      {std::string(kExtensionFieldsKey), extensionFields}};
}

}  // namespace mirel::scene
