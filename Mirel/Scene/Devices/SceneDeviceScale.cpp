#include "Mirel/Scene/Devices/SceneDeviceScale.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kX = "x";
constexpr const char* kY = "y";
constexpr const char* kZ = "z";
constexpr const char* kExtensionFields = "extensionFields";
}  // namespace

std::size_t SceneDeviceScale::hash() const {
    std::size_t seed = hashDouble(x);
    combineHash(seed, hashDouble(y));
    combineHash(seed, hashDouble(z));
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

SceneDeviceScale SceneDeviceScale::fromJSON(const JSONValue& value, const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceScale scale;
    scale.x = reader.number(kX);
    scale.y = reader.number(kY);
    scale.z = reader.number(kZ);
    scale.extensionFields = reader.object(kExtensionFields).members();
    return scale;
}

JSONValue SceneDeviceScale::toJSON() const {
    return JSONObject{{kX, x}, {kY, y}, {kZ, z}, {kExtensionFields, extensionFields}};
}

}  // namespace mirel::scene
