#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kSourceStartSeconds = "sourceStartSeconds";
constexpr const char* kSourceEndSeconds = "sourceEndSeconds";
}  // namespace

std::size_t SceneVideoTrimRange::hash() const {
    std::size_t seed = hashDouble(sourceStartSeconds);
    combineHash(seed, hashDouble(sourceEndSeconds));
    return seed;
}

SceneVideoTrimRange SceneVideoTrimRange::fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    return {reader.number(kSourceStartSeconds), reader.number(kSourceEndSeconds)};
}

JSONValue SceneVideoTrimRange::toJSON() const {
    return JSONObject{{kSourceStartSeconds, sourceStartSeconds},
                      {kSourceEndSeconds, sourceEndSeconds}};
}

}  // namespace mirel::scene
