#pragma once

#include <cstddef>

namespace mirel::scene {

class JSONObject;

// Hash helpers shared by the device records; each is consistent with the records' equality.
void combineHash(std::size_t& seed, std::size_t value);
// -0 hashes like 0, since the two compare equal.
std::size_t hashDouble(double value);
std::size_t hashJSONObject(const JSONObject& object);

}  // namespace mirel::scene
