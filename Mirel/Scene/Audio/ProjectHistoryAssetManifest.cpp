/*
 * Converts the asset records held by undo history to and from JSON in two layouts. The manifest's
 * version picks the layout: the current one nests an object with a list for each kind, the older
 * one puts a bare list of background records directly under "records". Reading keeps the version,
 * and writing uses it again, so a manifest that is read and written unchanged stays in its layout.
 */
#include "Mirel/Scene/Audio/ProjectHistoryAssetManifest.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kAudio = "audio";
constexpr std::string_view kRecords = "records";
constexpr std::int64_t kBackgroundOnlyVersion = 1;
constexpr std::string_view kUnsupportedVersion = "Unsupported History asset manifest.";

// Extends the list's path with the element's index, so a failure in the third record is reported
// at "2" below the list. The first record that fails to decode ends the whole read.
template <typename Record>
std::vector<Record> decodeList(const JSONArray& array, const JSONCodingPath& path) {
    std::vector<Record> records;
    records.reserve(array.size());
    for (std::size_t index = 0; index < array.size(); ++index) {
        JSONCodingPath elementPath = path;
        elementPath.push_back(std::to_string(index));
        records.push_back(Record::fromJSON(array[index], elementPath));
    }
    return records;
}

template <typename Record>
JSONArray encodeList(const std::vector<Record>& records) {
    JSONArray array;
    array.reserve(records.size());
    for (const Record& record : records) {
        array.push_back(record.toJSON());
    }
    return array;
}

}  // namespace

// One shared, immutable instance that lives until the program ends, so callers may keep the
// reference. Its initialisation is safe across threads.
const ProjectHistoryAssetRecords& ProjectHistoryAssetRecords::empty() {
    static const ProjectHistoryAssetRecords records;
    return records;
}

ProjectHistoryAssetRecords ProjectHistoryAssetRecords::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ProjectHistoryAssetRecords records;
    records.background = decodeList<SceneBackgroundAssetRecord>(reader.array(kBackgroundKey),
                                                                reader.pathFor(kBackgroundKey));
    records.audio = decodeList<SceneAudioAssetRecord>(reader.array(kAudio), reader.pathFor(kAudio));
    return records;
}

JSONValue ProjectHistoryAssetRecords::toJSON() const {
    return JSONObject{
        {std::string(kBackgroundKey), encodeList(background)},
        {std::string(kAudio), encodeList(audio)},
    };
}

ProjectHistoryAssetManifest ProjectHistoryAssetManifest::fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    ProjectHistoryAssetManifest manifest;
    manifest.version = reader.int64(kVersionKey);
    manifest.projectID = reader.string(kProjectIDKey);
    // The version has to be known before "records" is touched, since the same key holds an object
    // in one layout and an array in the other.
    if (manifest.version == kCurrentVersion) {
        manifest.records =
            ProjectHistoryAssetRecords::fromJSON(reader.value(kRecords), reader.pathFor(kRecords));
    } else if (manifest.version == kBackgroundOnlyVersion) {
        // The audio list stays empty here, which is also the condition for writing this version
        // back.
        manifest.records.background = decodeList<SceneBackgroundAssetRecord>(
            reader.array(kRecords), reader.pathFor(kRecords));
    } else {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kVersionKey), std::string(kUnsupportedVersion));
    }
    return manifest;
}

JSONValue ProjectHistoryAssetManifest::toJSON() const {
    JSONValue encodedRecords;
    if (version == kCurrentVersion) {
        encodedRecords = records.toJSON();
    } else if (version == kBackgroundOnlyVersion && records.audio.empty()) {
        // Reached only without audio records, so the bare list drops nothing. Once an audio record
        // is added to a version 1 manifest, the version must be raised to 2 before it can be
        // written.
        encodedRecords = encodeList(records.background);
    } else {
        throw JSONEncodingFailure(std::string(kUnsupportedVersion));
    }
    return JSONObject{
        {std::string(kVersionKey), JSONValue::integer(version)},
        {std::string(kProjectIDKey), projectID},
        {std::string(kRecords), std::move(encodedRecords)},
    };
}

}  // namespace mirel::scene
