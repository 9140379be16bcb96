/*
 * Copies the outward part of an audio asset record into a summary and converts that summary to and
 * from JSON. The origin travels as the same text the record uses, and reading throws on a text
 * that names no origin. Values are carried over as they are; sizes, durations and digests are not
 * validated here.
 */
#include "Mirel/Scene/Audio/SceneAudioAssetSummary.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

// Initializes by position, so the order must follow the field declarations. Several neighbours are
// strings, and swapping two of them would still compile.
SceneAudioAssetSummary SceneAudioAssetSummary::of(const SceneAudioAssetRecord& record) {
    return {record.id,
            record.origin,
            record.displayName,
            record.catalogID,
            record.contentTypeIdentifier,
            record.byteCount,
            record.durationSeconds,
            record.sha256};
}

SceneAudioAssetSummary SceneAudioAssetSummary::fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneAudioAssetSummary summary;
    summary.id = reader.string("id");
    const std::string origin = reader.string("origin");
    const std::optional<SceneAudioAssetOrigin> parsed = sceneAudioAssetOriginFromString(origin);
    // Checked before the dereference below; the failure carries the path of "origin" and the
    // rejected text.
    if (!parsed) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor("origin"),
                                  "Unknown audio origin \"" + origin + "\".");
    }
    summary.origin = *parsed;
    summary.displayName = reader.string("displayName");
    summary.catalogID = reader.optionalString("catalogID");
    summary.contentTypeIdentifier = reader.string("contentTypeIdentifier");
    summary.byteCount = reader.int64("byteCount");
    summary.durationSeconds = reader.number("durationSeconds");
    summary.sha256 = reader.string("sha256");
    return summary;
}

JSONValue SceneAudioAssetSummary::toJSON() const {
    JSONObject object{{"id", JSONValue(id)},
                      {"origin", JSONValue(std::string(toString(origin)))},
                      {"displayName", JSONValue(displayName)}};
    // An absent id leaves the key out instead of writing null, which optionalString() above reads
    // back as absent.
    if (catalogID) {
        object.set("catalogID", JSONValue(*catalogID));
    }
    object.set("contentTypeIdentifier", JSONValue(contentTypeIdentifier));
    object.set("byteCount", jsonInteger(byteCount));
    object.set("durationSeconds", JSONValue(durationSeconds));
    object.set("sha256", JSONValue(sha256));
    return object;
}

}  // namespace mirel::scene
