/*
 * Turns a track summary into a JSON object and back, using the same five keys in both directions.
 */
#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryRecords.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

JSONValue toJSON(const UserBackgroundAudioSummary& summary) {
    return JSONObject{{"id", summary.id},
                      {"title", summary.title},
                      {"durationSeconds", summary.durationSeconds},
                      {"contentTypeIdentifier", summary.contentTypeIdentifier},
                      {"byteCount", jsonInteger(summary.byteCount)}};
}

// The values fill the struct by position, so the reads must stay in the order of its declared
// fields. Ranges are not checked here; isSafe in the contract does that.
UserBackgroundAudioSummary decodeUserBackgroundAudioSummary(const JSONValue& value) {
    const JSONRecordReader reader(value);
    return {reader.string("id"), reader.string("title"), reader.number("durationSeconds"),
            reader.string("contentTypeIdentifier"), reader.int64("byteCount")};
}

}  // namespace mirel::scene
