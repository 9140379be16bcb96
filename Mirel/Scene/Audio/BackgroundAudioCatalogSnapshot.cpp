/*
 * Converts category and track summaries to JSON objects and back, using the same key names in both
 * directions so that a written summary can be read again. Range and text rules are not applied
 * here; the catalog validator holds them.
 */
#include "Mirel/Scene/Audio/BackgroundAudioCatalogSnapshot.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

JSONValue toJSON(const BackgroundAudioCategorySummary& summary) {
    JSONObject object{{"id", summary.id},
                      {"title", summary.title},
                      {"displayOrder", jsonInteger(summary.displayOrder)},
                      {"audioCount", jsonInteger(summary.audioCount)}};
    // An empty key is left out of the object, and decoding turns the absent key back into an empty
    // string, so the round trip keeps the summary equal.
    if (!summary.nameLocalizationKey.empty())
        object.set("nameLocalizationKey", summary.nameLocalizationKey);
    return object;
}

JSONValue toJSON(const BackgroundAudioSummary& summary) {
    return JSONObject{{"id", summary.id},
                      {"categoryID", summary.categoryID},
                      {"title", summary.title},
                      {"displayOrder", jsonInteger(summary.displayOrder)},
                      {"durationSeconds", summary.durationSeconds}};
}

BackgroundAudioCategorySummary decodeBackgroundAudioCategorySummary(const JSONValue& value) {
    const JSONRecordReader reader(value);
    // The values fill the struct by position, so their order must follow the field declarations.
    // Neighbouring fields share a type, and a swap would still compile.
    return {reader.string("id"), reader.string("title"), reader.int64("displayOrder"),
            reader.int64("audioCount"), reader.optionalString("nameLocalizationKey").value_or("")};
}

BackgroundAudioSummary decodeBackgroundAudioSummary(const JSONValue& value) {
    const JSONRecordReader reader(value);
    return {reader.string("id"), reader.string("categoryID"), reader.string("title"),
            reader.int64("displayOrder"), reader.number("durationSeconds")};
}

}  // namespace mirel::scene
