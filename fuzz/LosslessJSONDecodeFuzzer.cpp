// Feeds arbitrary bytes to the lossless decoder. Any input must either fail with a decoding
// failure or be accepted; an accepted input, written and read again, must give an equal tree and
// write the same bytes again (in both layouts).
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/fuzz/LosslessJSONDecodeFuzzer fuzz/corpus/decode
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

using mirel::scene::JSONDecodingFailure;
using mirel::scene::JSONValue;
using mirel::scene::LosslessJSONValueCodec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JSONValue value;
    try {
        value = LosslessJSONValueCodec::decode(bytes);
    } catch (const JSONDecodingFailure&) {
        return 0;
    }
    for (const bool pretty : {false, true}) {
        const std::string written = LosslessJSONValueCodec::encode(value, pretty);
        const JSONValue reread = LosslessJSONValueCodec::decode(written);
        // NaN cannot occur in parsed trees, so equality is reflexive here.
        if (!(reread == value) || LosslessJSONValueCodec::encode(reread, pretty) != written ||
            reread.hash() != value.hash()) {
            std::abort();
        }
    }
    return 0;
}
