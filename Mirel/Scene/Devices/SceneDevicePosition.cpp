/*
 * Hashes a position and converts it to and from its coded form, which nests the extension fields
 * under their own key, whereas SceneDeviceProjection stores them beside x, y and z.
 */
#include "Mirel/Scene/Devices/SceneDevicePosition.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

// Folds in the same four members the defaulted equality compares; a member added to the struct
// belongs here and in both conversions below.
std::size_t SceneDevicePosition::hash() const {
    std::size_t seed = hashDouble(x);
    combineHash(seed, hashDouble(y));
    combineHash(seed, hashDouble(z));
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

SceneDevicePosition SceneDevicePosition::fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDevicePosition position;
    position.x = reader.number(kXKey);
    position.y = reader.number(kYKey);
    position.z = reader.number(kZKey);
    // Takes the nested object's members alone; an unknown key beside "x" is not collected here.
    position.extensionFields = reader.object(kExtensionFieldsKey).members();
    return position;
}

JSONValue SceneDevicePosition::toJSON() const {
    return JSONObject{{std::string(kXKey), x},
                      {std::string(kYKey), y},
                      {std::string(kZKey), z},
                      {std::string(kExtensionFieldsKey), extensionFields}};
}

}  // namespace mirel::scene
