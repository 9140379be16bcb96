#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

// "requestID", or when it is missing or null the older key "operationID".
std::string decodeRequestIDOrOperationID(const JSONRecordReader& reader);
// Raw-text enumerations of the media records; an unknown text is a decoding failure.
SceneProjectMediaDestination decodeMediaDestination(const JSONRecordReader& reader,
                                                    std::string_view key);
SceneBackgroundMediaKind decodeMediaKind(const JSONRecordReader& reader, std::string_view key);
SceneBackgroundMediaOrigin decodeMediaOrigin(const JSONRecordReader& reader, std::string_view key);

// The members a media import result ends with: "importedByteCount", "sha256" and "warnings" (read
// as an empty list when missing or null).
template <class Result>
void readImportedCopyFields(const JSONRecordReader& reader, Result& result) {
    result.importedByteCount = reader.int64("importedByteCount");
    result.sha256 = reader.string("sha256");
    result.warnings = decodeOptionalApplicationWarnings(reader);
}

template <class Result>
void setImportedCopyFieldsJSON(const Result& result, JSONObject& object) {
    object.set("importedByteCount", jsonInteger(result.importedByteCount));
    object.set("sha256", JSONValue(result.sha256));
    object.set("warnings", encodeApplicationWarnings(result.warnings));
}

}  // namespace mirel::scene
