/*
 * Hashes a three-axis scale and converts it to and from coded JSON, with toJSON writing exactly
 * the four keys that fromJSON requires. No range check is made here, so a factor of 0 or -1 is
 * kept as read.
 */
#include "Mirel/Scene/Devices/SceneDeviceScale.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

std::size_t SceneDeviceScale::hash() const {
    // Takes in the same four fields that the defaulted equality compares; a field added to the
    // struct belongs here too.
    std::size_t seed = hashDouble(x);
    combineHash(seed, hashDouble(y));
    combineHash(seed, hashDouble(z));
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

SceneDeviceScale SceneDeviceScale::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScale scale;
    scale.x = reader.number(kXKey);
    scale.y = reader.number(kYKey);
    scale.z = reader.number(kZKey);
    scale.extensionFields = reader.object(kExtensionFieldsKey).members();
    return scale;
}

JSONValue SceneDeviceScale::toJSON() const {
    return JSONObject{{std::string(kXKey), x},
                      {std::string(kYKey), y},
                      {std::string(kZKey), z},
                      {std::string(kExtensionFieldsKey), extensionFields}};
}

}  // namespace mirel::scene
