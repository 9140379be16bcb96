/*
 * Converts the creation result to and from JSON, delegating the summary, the canvas and the
 * warnings to their own converters. Reading fills a default-built result member by member, because
 * one member's fallback depends on another that must be read earlier.
 */
#include "Mirel/Scene/Project/ProjectCreationResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kCreatedNewCopyKey = "createdNewCopy";
}  // namespace

ProjectCreationResult ProjectCreationResult::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ProjectCreationResult result;
    result.summary =
        ProjectLibrarySummary::fromJSON(reader.value(kSummaryKey), reader.pathFor(kSummaryKey));
    result.canvas =
        SceneDocument::Canvas::fromJSON(reader.value(kCanvasKey), reader.pathFor(kCanvasKey));
    result.requestID = reader.string(kRequestIDKey);
    result.previousRevision = reader.optionalInt64(kPreviousRevisionKey);
    result.createdNewCopy = reader.boolean(kCreatedNewCopyKey);
    // Keep this after the createdNewCopy read, since the fallback uses that value. With
    // createdNewCopy true and no "changed", the result is true; an explicit false stays false.
    result.changed = reader.optionalBoolean(kChangedKey).value_or(result.createdNewCopy);
    result.warnings = decodeApplicationWarnings(reader, kWarningsKey);
    return result;
}

JSONValue ProjectCreationResult::toJSON() const {
    JSONObject object;
    object.set(std::string(kSummaryKey), summary.toJSON());
    object.set(std::string(kCanvasKey), canvas.toJSON());
    object.set(std::string(kRequestIDKey), requestID);
    // An empty optional becomes a null member here, whereas the request types drop it;
    // optionalInt64 reads both forms as absent.
    object.set(std::string(kPreviousRevisionKey),
               previousRevision ? jsonInteger(*previousRevision) : JSONValue());
    object.set(std::string(kChangedKey), changed);
    object.set(std::string(kCreatedNewCopyKey), createdNewCopy);
    object.set(std::string(kWarningsKey), encodeApplicationWarnings(warnings));
    return object;
}

}  // namespace mirel::scene
