#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

// The enumeration stored as text under `key`, read with `parse`; a text `parse` does not know
// fails the decoding as corrupted data ("Unknown value "<text>".").
template <typename Enum>
Enum decodeJSONEnum(const JSONRecordReader& reader, std::string_view key,
                    std::optional<Enum> (*parse)(std::string_view)) {
    const std::string text = reader.string(key);
    const std::optional<Enum> value = parse(text);
    if (!value) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "Unknown value \"" + text + "\".");
    }
    return *value;
}

}  // namespace mirel::scene
