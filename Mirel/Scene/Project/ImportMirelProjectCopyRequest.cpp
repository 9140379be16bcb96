/*
 * Converts the import request to and from a JSON object. Both directions go through the same key
 * constants, so the written and the read member names stay in step.
 */
#include "Mirel/Scene/Project/ImportMirelProjectCopyRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kSourceURLKey = "sourceURL";
constexpr std::string_view kRequestedNameKey = "requestedName";
}  // namespace

ImportMirelProjectCopyRequest ImportMirelProjectCopyRequest::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Braces fill the fields in declaration order. Both required members are strings, so swapping
    // them would still compile.
    return {reader.string(kSourceURLKey), reader.optionalString(kRequestedNameKey),
            reader.string(kRequestIDKey)};
}

JSONValue ImportMirelProjectCopyRequest::toJSON() const {
    JSONObject object;
    object.set(std::string(kSourceURLKey), sourceURL);
    if (requestedName) {
        object.set(std::string(kRequestedNameKey), *requestedName);
    }
    object.set(std::string(kRequestIDKey), requestID);
    return object;
}

}  // namespace mirel::scene
