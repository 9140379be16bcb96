/*
 * Converts a preset's catalog entry to and from a JSON object with four keys.
 */
#include "Mirel/Scene/Library/EnvironmentPresetSummary.h"

#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kDisplayOrderKey = "displayOrder";

}  // namespace

EnvironmentPresetSummary EnvironmentPresetSummary::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The values fill the struct by position, so their order must follow the field declarations.
    // The first three are all strings, and swapping two of them would still compile.
    return {reader.string(kIDKey), reader.string(kNameKey), reader.string(kVersionKey),
            reader.int64(kDisplayOrderKey)};
}

JSONValue EnvironmentPresetSummary::toJSON() const {
    return JSONObject{
        {std::string(kIDKey), JSONValue(id)},
        {std::string(kNameKey), JSONValue(name)},
        {std::string(kVersionKey), JSONValue(version)},
        {std::string(kDisplayOrderKey), jsonInteger(displayOrder)},
    };
}

}  // namespace mirel::scene
