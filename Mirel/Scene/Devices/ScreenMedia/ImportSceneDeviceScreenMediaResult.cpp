#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaResult.h"

#include <limits>

#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {

int decodedPixelSide(const JSONRecordReader& reader, std::string_view key) {
    const std::int64_t value = reader.int64(key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "The pixel size does not fit an integer.");
    }
    return static_cast<int>(value);
}

}  // namespace

ImportSceneDeviceScreenMediaResult ImportSceneDeviceScreenMediaResult::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ImportSceneDeviceScreenMediaResult result;
    result.projectID = reader.string("projectID");
    result.previousRevision = reader.int64("previousRevision");
    result.revision = reader.int64("revision");
    result.requestID = reader.string("requestID");
    result.changed = reader.boolean("changed");
    result.updatedAt = readISO8601Date(reader, "updatedAt");
    result.target =
        SceneDeviceScreenTarget::fromJSON(reader.value("target"), reader.pathFor("target"));
    result.pixelWidth = decodedPixelSide(reader, "pixelWidth");
    result.pixelHeight = decodedPixelSide(reader, "pixelHeight");
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    if (reader.optionalValue("warnings") != nullptr) {
        result.warnings = decodeApplicationWarnings(reader, "warnings");
    }
    return result;
}

JSONValue ImportSceneDeviceScreenMediaResult::toJSON() const {
    return JSONObject{
        {"projectID", JSONValue(projectID)},
        {"previousRevision", jsonInteger(previousRevision)},
        {"revision", jsonInteger(revision)},
        {"requestID", JSONValue(requestID)},
        {"changed", JSONValue(changed)},
        {"updatedAt", iso8601DateJSON(updatedAt)},
        {"target", target.toJSON()},
        {"pixelWidth", jsonInteger(pixelWidth)},
        {"pixelHeight", jsonInteger(pixelHeight)},
        {"importedByteCount", jsonInteger(importedByteCount)},
        {"sha256", JSONValue(sha256)},
        {"warnings", encodeApplicationWarnings(warnings)},
    };
}

}  // namespace mirel::scene
