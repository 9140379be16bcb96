#pragma once

#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Reads and writes JSON text without losing any number: every number token comes back out exactly
// as it was read. Output keys are sorted; nesting is limited to 256 levels on read and write.
class LosslessJSONValueCodec {
public:
    static constexpr int kMaximumDepth = 256;

    // Parses one complete UTF-8 JSON text. Throws JSONDecodingFailure (data corrupted).
    static JSONValue decode(std::string_view bytes);
    // Decodes the way a large document is decoded, whatever the size of `bytes`: repeated tokens
    // and key orders are shared and the tree's blocks come from chunks. The tree and any failure
    // are those of decode(); tests and the fuzzer compare the two.
    static JSONValue decodeAsLargeDocument(std::string_view bytes);
    // Writes compact text, or pretty text with two-space indentation. Throws JSONEncodingFailure.
    static std::string encode(const JSONValue& value, bool prettyPrinted = false);
    // Whether the whole text is one JSON number token.
    static bool isValidNumberToken(std::string_view text);
    // The writer's rendering of a double: the shortest text that reads back to the same value,
    // integral values up to 2^53 in magnitude as plain digits. Empty for a non-finite value.
    static std::string renderDouble(double value);
};

}  // namespace mirel::scene
