/*
 * Converts an opened project to and from JSON by handing the document and the summary to their own
 * converters and handling only the URL text itself.
 */
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kDocumentKey = "document";
constexpr std::string_view kProjectURLKey = "projectURL";
}  // namespace

OpenLibraryProjectResult OpenLibraryProjectResult::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    OpenLibraryProjectResult result;
    // The nested converter gets the path extended by the key, so a failure deep inside the
    // document can name its place from the outermost value, not just from the document.
    result.document =
        SceneDocument::fromJSON(reader.value(kDocumentKey), reader.pathFor(kDocumentKey));
    result.summary =
        ProjectLibrarySummary::fromJSON(reader.value(kSummaryKey), reader.pathFor(kSummaryKey));
    result.projectURL = reader.string(kProjectURLKey);
    return result;
}

JSONValue OpenLibraryProjectResult::toJSON() const {
    JSONObject object;
    object.set(std::string(kDocumentKey), document.toJSON());
    object.set(std::string(kSummaryKey), summary.toJSON());
    object.set(std::string(kProjectURLKey), projectURL);
    return object;
}

}  // namespace mirel::scene
