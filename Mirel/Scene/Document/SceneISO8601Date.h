#pragma once

#include <chrono>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

class JSONRecordReader;

// Dates of stored project records: ISO 8601 UTC text with whole seconds ("2024-05-01T10:00:00Z").
// Reading any other text is a data-corrupted decoding failure on the member.
std::chrono::system_clock::time_point readISO8601Date(const JSONRecordReader& reader,
                                                      std::string_view key);
JSONValue iso8601DateJSON(std::chrono::system_clock::time_point date);

}  // namespace mirel::scene
