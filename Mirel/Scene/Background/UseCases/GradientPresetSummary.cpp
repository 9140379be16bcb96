/*
 * Converts a gradient preset's list entry to and from a JSON object, using the same three keys in
 * both directions.
 */
#include "Mirel/Scene/Background/UseCases/GradientPresetSummary.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

GradientPresetSummary GradientPresetSummary::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // The order is taken as read; its range is not checked here.
    return {SceneGradientPresetID{reader.string("id")}, reader.string("displayName"),
            reader.int64("displayOrder")};
}

JSONValue GradientPresetSummary::toJSON() const {
    return JSONObject{{"id", JSONValue(id.rawValue)},
                      {"displayName", JSONValue(displayName)},
                      {"displayOrder", jsonInteger(displayOrder)}};
}

}  // namespace mirel::scene
