/*
 * Folds the parts of a device record into a running seed; the result depends on the order of the
 * calls, so a record has to combine its fields in one fixed order.
 */
#include "Mirel/Scene/Devices/SceneDeviceHashing.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

void combineHash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hashDouble(double value) {
    // -0 passes this test too, and the assignment clears its sign bit before the bits are copied.
    if (value == 0) {
        value = 0;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::hash<std::uint64_t>{}(bits);
}

std::size_t hashJSONObject(const JSONObject& object) {
    // Members are kept sorted by key, so an ordered combination is order independent.
    std::size_t seed = object.size();
    for (const auto& [key, value] : object) {
        combineHash(seed, std::hash<std::string>{}(key));
        combineHash(seed, value.hash());
    }
    return seed;
}

}  // namespace mirel::scene
