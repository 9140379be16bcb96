// Feeds arbitrary bytes to the lossless decoder. Any input must either fail with a decoding
// failure or be accepted; an accepted input, written and read again, must give an equal tree and
// write the same bytes again (in both layouts). The large-document path (shared tokens and key
// orders, chunked blocks) must agree with the plain one on every input: the same tree and bytes, or
// the same failure message.
//   cmake --preset fuzz && cmake --build --preset fuzz
//   build/fuzz/fuzz/LosslessJSONDecodeFuzzer fuzz/corpus/decode
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

using mirel::scene::JSONDecodingFailure;
using mirel::scene::JSONValue;
using mirel::scene::LosslessJSONValueCodec;

namespace {

struct Outcome {
    std::optional<JSONValue> value;
    std::string failure;
};

template <typename Decode>
Outcome decodeWith(Decode decode, std::string_view bytes) {
    try {
        return {decode(bytes), {}};
    } catch (const JSONDecodingFailure& failure) {
        return {std::nullopt, failure.what()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome plain = decodeWith(LosslessJSONValueCodec::decode, bytes);
    const Outcome large = decodeWith(LosslessJSONValueCodec::decodeAsLargeDocument, bytes);
    if (plain.value.has_value() != large.value.has_value() || plain.failure != large.failure) {
        std::abort();
    }
    if (!plain.value) {
        return 0;
    }
    const JSONValue& value = *plain.value;
    if (!(*large.value == value) || large.value->hash() != value.hash()) {
        std::abort();
    }
    for (const bool pretty : {false, true}) {
        const std::string written = LosslessJSONValueCodec::encode(value, pretty);
        if (LosslessJSONValueCodec::encode(*large.value, pretty) != written) {
            std::abort();
        }
        const JSONValue reread = LosslessJSONValueCodec::decode(written);
        // NaN cannot occur in parsed trees, so equality is reflexive here.
        if (!(reread == value) || LosslessJSONValueCodec::encode(reread, pretty) != written ||
            reread.hash() != value.hash()) {
            std::abort();
        }
    }
    return 0;
}
