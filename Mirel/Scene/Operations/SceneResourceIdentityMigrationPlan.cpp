/*
 * Converts a migration plan to and from JSON and hashes it. Reading and writing share the same
 * three key constants, so a written plan can be read back under the same names. Both directions go
 * through one helper per map. The hash walks the same three maps, in a fixed order, so that plans
 * comparing equal hash equally.
 */
#include "Mirel/Scene/Operations/SceneResourceIdentityMigrationPlan.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kDeviceIDsKey = "deviceIDs";
constexpr std::string_view kColorIDsKey = "colorIDs";
constexpr std::string_view kEnvironmentPresetIDsKey = "environmentPresetIDs";

// Reads one map; a failure in a single entry is reported at that entry's own path.
std::map<std::string, std::string> decodeMap(const JSONRecordReader& reader, std::string_view key) {
    const JSONCodingPath mapPath = reader.pathFor(key);
    const JSONObject& members = decodeJSONObject(reader.value(key), mapPath);
    std::map<std::string, std::string> map;
    for (const auto& [legacy, target] : members) {
        // Copied afresh for each entry, so the path holds the map key and just this legacy
        // identifier, such as deviceIDs then "old-1", and not those of earlier entries.
        JSONCodingPath entryPath = mapPath;
        entryPath.push_back(legacy);
        map.emplace(legacy, decodeJSONString(target, entryPath));
    }
    return map;
}

JSONValue encodeMap(const std::map<std::string, std::string>& map) {
    std::vector<JSONObject::Member> members;
    members.reserve(map.size());
    for (const auto& [legacy, target] : map) {
        members.emplace_back(legacy, JSONValue(target));
    }
    // std::map orders keys by byte, which is the object's own order.
    return JSONValue(JSONObject::fromSortedUniqueMembers(std::move(members)));
}

void combineMap(std::size_t& seed, const std::map<std::string, std::string>& map) {
    // The size marks where one map ends and the next begins. The same single entry in deviceIDs
    // gives sizes 1, 0, 0, but in colorIDs 0, 1, 0, so the two plans feed different sequences into
    // the seed.
    combineHash(seed, map.size());
    for (const auto& [legacy, target] : map) {
        combineHash(seed, std::hash<std::string>{}(legacy));
        combineHash(seed, std::hash<std::string>{}(target));
    }
}

}  // namespace

std::size_t SceneResourceIdentityMigrationPlan::hash() const {
    std::size_t seed = 0;
    combineMap(seed, deviceIDs);
    combineMap(seed, colorIDs);
    combineMap(seed, environmentPresetIDs);
    return seed;
}

SceneResourceIdentityMigrationPlan SceneResourceIdentityMigrationPlan::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneResourceIdentityMigrationPlan plan;
    plan.deviceIDs = decodeMap(reader, kDeviceIDsKey);
    plan.colorIDs = decodeMap(reader, kColorIDsKey);
    plan.environmentPresetIDs = decodeMap(reader, kEnvironmentPresetIDsKey);
    return plan;
}

JSONValue SceneResourceIdentityMigrationPlan::toJSON() const {
    return JSONObject{
        {std::string(kDeviceIDsKey), encodeMap(deviceIDs)},
        {std::string(kColorIDsKey), encodeMap(colorIDs)},
        {std::string(kEnvironmentPresetIDsKey), encodeMap(environmentPresetIDs)},
    };
}

}  // namespace mirel::scene
