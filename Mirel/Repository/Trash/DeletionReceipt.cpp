/*
 * Converts a deletion receipt to JSON and back. Reading goes through record readers that carry the
 * coding path, so that a failure can name the member it concerns. Both directions must keep the
 * same member names and state texts, or a written receipt would not read back.
 */
#include "Mirel/Repository/Trash/DeletionReceipt.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::repository {

using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

DeletionReceipt DeletionReceipt::fromJSON(const JSONValue& value,
                                          const scene::JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    DeletionReceipt receipt;
    receipt.fingerprint = reader.string("fingerprint");
    // A state text that maps to no known state fails as corrupted data at the path of "state",
    // rather than falling back to a default.
    const auto state = requestReceiptStateFromString(reader.string("state"));
    if (!state) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor("state"),
                                  "Cannot initialize from an unknown raw value.");
    }
    receipt.state = *state;
    JSONRecordReader result = reader.object("result");
    receipt.result.projectID = result.string("projectID");
    receipt.result.deletedRevision = result.int64("deletedRevision");
    receipt.result.requestID = result.string("requestID");
    receipt.result.movedToTrash = result.boolean("movedToTrash");
    receipt.result.changed = result.boolean("changed");
    // An absent array is accepted and leaves the receipt's warnings empty.
    if (const scene::JSONArray* warnings = result.optionalArray("warnings")) {
        scene::JSONCodingPath warningsPath = result.pathFor("warnings");
        for (std::size_t index = 0; index < warnings->size(); ++index) {
            // A fresh copy for each element keeps indexes from piling up: the third warning's path
            // ends in "warnings", "2".
            scene::JSONCodingPath itemPath = warningsPath;
            itemPath.push_back(std::to_string(index));
            receipt.result.warnings.push_back(
                scene::ApplicationWarning::fromJSON((*warnings)[index], itemPath));
        }
    }
    return receipt;
}

JSONValue DeletionReceipt::toJSON() const {
    JSONObject object;
    object.set("fingerprint", fingerprint);
    object.set("result", result.toJSON());
    object.set("state", std::string(toString(state)));
    return object;
}

}  // namespace mirel::repository
