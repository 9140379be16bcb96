/*
 * Converts a library entry to and from a flat JSON object. Numbers pass through as 64-bit integers
 * and the two dates pass through the shared ISO 8601 helpers, so the text format is decided in one
 * place for both directions.
 */
#include "Mirel/Scene/Project/ProjectLibrarySummary.h"

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kCanvasWidthKey = "canvasWidth";
constexpr std::string_view kCanvasHeightKey = "canvasHeight";
}  // namespace

ProjectLibrarySummary ProjectLibrarySummary::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ProjectLibrarySummary summary;
    summary.id = reader.string(kIDKey);
    summary.name = reader.string(kNameKey);
    summary.revision = reader.int64(kRevisionKey);
    // The helper takes the reader and the key, so it fetches the member itself.
    summary.createdAt = readISO8601Date(reader, kCreatedAtKey);
    summary.updatedAt = readISO8601Date(reader, kUpdatedAtKey);
    summary.canvasWidth = reader.int64(kCanvasWidthKey);
    summary.canvasHeight = reader.int64(kCanvasHeightKey);
    return summary;
}

JSONValue ProjectLibrarySummary::toJSON() const {
    JSONObject object;
    object.set(std::string(kIDKey), id);
    object.set(std::string(kNameKey), name);
    object.set(std::string(kRevisionKey), jsonInteger(revision));
    // Equality compares the time points exactly, so a summary equals its re-read copy only if the
    // date text keeps their full precision.
    object.set(std::string(kCreatedAtKey), iso8601DateJSON(createdAt));
    object.set(std::string(kUpdatedAtKey), iso8601DateJSON(updatedAt));
    object.set(std::string(kCanvasWidthKey), jsonInteger(canvasWidth));
    object.set(std::string(kCanvasHeightKey), jsonInteger(canvasHeight));
    return object;
}

}  // namespace mirel::scene
