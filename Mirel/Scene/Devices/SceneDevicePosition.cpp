#include "Mirel/Scene/Devices/SceneDevicePosition.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kX = "x";
constexpr const char* kY = "y";
constexpr const char* kZ = "z";
constexpr const char* kExtensionFields = "extensionFields";
}  // namespace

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
    position.x = reader.number(kX);
    position.y = reader.number(kY);
    position.z = reader.number(kZ);
    position.extensionFields = reader.object(kExtensionFields).members();
    return position;
}

JSONValue SceneDevicePosition::toJSON() const {
    return JSONObject{{kX, x}, {kY, y}, {kZ, z}, {kExtensionFields, extensionFields}};
}

}  // namespace mirel::scene
