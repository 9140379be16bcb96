/*
 * Converts lists of application warnings to and from JSON arrays, element by element and in order.
 * The optional decoder only tests for the member and then hands over to the required one, so both
 * treat a present list alike.
 */
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

std::vector<ApplicationWarning> decodeApplicationWarnings(const JSONRecordReader& reader,
                                                          std::string_view key) {
    const JSONArray& values = reader.array(key);
    const JSONCodingPath path = reader.pathFor(key);
    std::vector<ApplicationWarning> warnings;
    warnings.reserve(values.size());
    for (std::size_t index = 0; index < values.size(); ++index) {
        // Each element gets a fresh copy of the array's path, so indexes do not pile up: the third
        // warning is decoded under the key followed by "2".
        JSONCodingPath elementPath = path;
        elementPath.push_back(std::to_string(index));
        warnings.push_back(ApplicationWarning::fromJSON(values[index], elementPath));
    }
    return warnings;
}

JSONValue encodeApplicationWarnings(const std::vector<ApplicationWarning>& warnings) {
    JSONArray values;
    values.reserve(warnings.size());
    for (const auto& warning : warnings) {
        values.push_back(warning.toJSON());
    }
    return values;
}

std::vector<ApplicationWarning> decodeOptionalApplicationWarnings(const JSONRecordReader& reader) {
    if (reader.optionalValue("warnings") == nullptr) {
        return {};
    }
    return decodeApplicationWarnings(reader, "warnings");
}

}  // namespace mirel::scene
