#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

// Reads "kind" as a string and "schemaVersion" as an integer; unless they are `kind` and 1 the
// read fails as data corrupted at "schemaVersion" with `unsupportedDescription`.
void requireClipKindAndVersion(const JSONRecordReader& reader, std::string_view kind,
                               std::string_view unsupportedDescription);

// Reads an optional array member ("keyframes"): absent when missing or null, each element read
// by `readElement` with its index in the coding path.
template <typename Element, typename Reader>
std::optional<std::vector<Element>> readOptionalClipArray(const JSONRecordReader& reader,
                                                          std::string_view key,
                                                          Reader readElement) {
    const JSONArray* array = reader.optionalArray(key);
    if (array == nullptr) {
        return std::nullopt;
    }
    std::vector<Element> elements;
    elements.reserve(array->size());
    const JSONCodingPath arrayPath = reader.pathFor(key);
    for (std::size_t index = 0; index < array->size(); ++index) {
        JSONCodingPath elementPath = arrayPath;
        elementPath.push_back(std::to_string(index));
        elements.push_back(readElement((*array)[index], elementPath));
    }
    return elements;
}

}  // namespace mirel::scene
