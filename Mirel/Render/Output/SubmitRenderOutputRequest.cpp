/*
 * Converts a render submission and its destination to and from JSON. The request checks the
 * contract version first, then reads its own fields and hands the nested definition and
 * destination to their own decoders. The first failure ends decoding with an exception, so no
 * partly filled request reaches the caller.
 */
#include "Mirel/Render/Output/SubmitRenderOutputRequest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::render {

using scene::JSONCodingPath;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

// The "kind" text decides which other keys are read. A managed destination ignores a referenceID
// or allowsOverwrite that is present, while an authorized one reads both.
RenderOutputDestinationIntentV2 RenderOutputDestinationIntentV2::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const std::string kind = reader.string("kind");
    if (kind == "managed") {
        return managed();
    }
    if (kind == "authorized_file_reference") {
        return authorized(reader.string("referenceID"), reader.boolean("allowsOverwrite"));
    }
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("kind"),
                              "Unsupported render output destination kind.");
}

// Derives the kind from whether a file reference is present. The two kind texts must stay equal to
// those fromJSON compares with, or written destinations could not be read back.
JSONValue RenderOutputDestinationIntentV2::toJSON() const {
    if (!authorizedFileReference) {
        return JSONObject{{"kind", "managed"}};
    }
    return JSONObject{{"kind", "authorized_file_reference"},
                      {"referenceID", authorizedFileReference->id},
                      {"allowsOverwrite", authorizedFileReference->allowsOverwrite}};
}

void decodeRenderContractVersion(const JSONValue& object, const JSONCodingPath& path) {
    const JSONRecordReader reader(object, path);
    if (reader.int64("contractVersion") != SubmitRenderOutputRequest::kContractVersion) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("contractVersion"),
                                  "Unsupported render contract version.");
    }
}

SubmitRenderOutputRequest SubmitRenderOutputRequest::fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    // Checked before the other fields, so a request of another version is reported as such and not
    // as a missing or malformed field.
    decodeRenderContractVersion(value, path);
    SubmitRenderOutputRequest request;
    request.projectID = reader.string("projectID");
    request.expectedRevision = reader.int64("expectedRevision");
    request.requestID = reader.string("requestID");
    // Passing the nested path along lets a failure inside the definition name its place in the
    // whole request.
    request.definition = RenderOutputDefinitionV2::fromJSON(reader.value("definition"),
                                                            reader.pathFor("definition"));
    request.destination = RenderOutputDestinationIntentV2::fromJSON(reader.value("destination"),
                                                                    reader.pathFor("destination"));
    return request;
}

JSONValue SubmitRenderOutputRequest::toJSON() const {
    // Writes the constant that decoding demands, as the request has no version field of its own.
    return JSONObject{{"contractVersion", scene::jsonInteger(kContractVersion)},
                      {"projectID", projectID},
                      {"expectedRevision", scene::jsonInteger(expectedRevision)},
                      {"requestID", requestID},
                      {"definition", definition.toJSON()},
                      {"destination", destination.toJSON()}};
}

}  // namespace mirel::render
