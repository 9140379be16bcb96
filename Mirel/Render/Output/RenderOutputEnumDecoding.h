#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {

// The enumeration stored as text under `key`, read with `parse`; a text `parse` does not know
// fails the decoding as corrupted data.
template <typename Enum>
Enum decodeEnum(const scene::JSONRecordReader& reader, std::string_view key,
                std::optional<Enum> (*parse)(std::string_view)) {
    const std::string text = reader.string(key);
    const std::optional<Enum> value = parse(text);
    if (!value) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor(key), "Unknown value \"" + text + "\".");
    }
    return *value;
}

}  // namespace mirel::render
