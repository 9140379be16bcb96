/*
 * Converts between a record's text members and system_clock time points, leaving the date grammar
 * to the support functions.
 */
#include "Mirel/Scene/Document/SceneISO8601Date.h"

#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kInvalidDateDescription =
    "Expected date string to be ISO8601-formatted.";
}  // namespace

std::chrono::system_clock::time_point readISO8601Date(const JSONRecordReader& reader,
                                                      std::string_view key) {
    const auto date = support::parseISO8601(reader.string(key));
    if (!date) {
        // The parser reports bad text as an empty result; the exception adds the member's path so
        // the failure can be located.
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  std::string(kInvalidDateDescription));
    }
    return *date;
}

JSONValue iso8601DateJSON(std::chrono::system_clock::time_point date) {
    return support::formatISO8601(date);
}

}  // namespace mirel::scene
