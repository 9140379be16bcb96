/*
 * Converts one font entry to a JSON object of four strings and back, with the same member names
 * both ways.
 */
#include "Mirel/Scene/Labels/UseCases/DirectionalLabelFontSummary.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

DirectionalLabelFontSummary DirectionalLabelFontSummary::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // These are matched to the struct's fields by position, and as all four are strings, a swapped
    // pair would still compile.
    return {reader.string("id"), reader.string("postScriptName"), reader.string("displayName"),
            reader.string("familyName")};
}

JSONValue DirectionalLabelFontSummary::toJSON() const {
    return JSONObject{{"id", JSONValue(id)},
                      {"postScriptName", JSONValue(postScriptName)},
                      {"displayName", JSONValue(displayName)},
                      {"familyName", JSONValue(familyName)}};
}

}  // namespace mirel::scene
