#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

// Stored JSON text read and written through the lossless codec, for tests that build records
// from text and compare what is written.
namespace mirel::scene::jsontest {

inline JSONValue parse(std::string_view text) {
    return LosslessJSONValueCodec::decode(text);
}

inline std::string encoded(const JSONValue& value) {
    return LosslessJSONValueCodec::encode(value);
}

}  // namespace mirel::scene::jsontest
