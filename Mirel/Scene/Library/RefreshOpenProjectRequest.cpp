/*
 * Converts a refresh request to and from a JSON object with a single member, leaving the
 * document's own format to SceneDocument.
 */
#include "Mirel/Scene/Library/RefreshOpenProjectRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
// Shared by reading and writing, so the two directions cannot drift apart.
constexpr std::string_view kKnownDocumentKey = "knownDocument";
}  // namespace

RefreshOpenProjectRequest RefreshOpenProjectRequest::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    RefreshOpenProjectRequest request;
    // The nested decoder gets the path extended by this key, so a failure inside the document can
    // be located from the root.
    request.knownDocument =
        SceneDocument::fromJSON(reader.value(kKnownDocumentKey), reader.pathFor(kKnownDocumentKey));
    return request;
}

JSONValue RefreshOpenProjectRequest::toJSON() const {
    JSONObject object;
    object.set(std::string(kKnownDocumentKey), knownDocument.toJSON());
    return object;
}

}  // namespace mirel::scene
