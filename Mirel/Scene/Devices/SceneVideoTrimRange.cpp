/*
 * Hashes a pair of start and end seconds and converts it to and from JSON. The two numbers are not
 * compared with each other, so an end before the start is decoded as it stands.
 */
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

std::size_t SceneVideoTrimRange::hash() const {
    std::size_t seed = hashDouble(sourceStartSeconds);
    combineHash(seed, hashDouble(sourceEndSeconds));
    return seed;
}

SceneVideoTrimRange SceneVideoTrimRange::fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    // Braced initialisers are evaluated left to right, so a bad start is reported before a bad
    // end.
    return {reader.number(kSourceStartSecondsKey), reader.number(kSourceEndSecondsKey)};
}

JSONValue SceneVideoTrimRange::toJSON() const {
    return JSONObject{{std::string(kSourceStartSecondsKey), sourceStartSeconds},
                      {std::string(kSourceEndSecondsKey), sourceEndSeconds}};
}

}  // namespace mirel::scene
