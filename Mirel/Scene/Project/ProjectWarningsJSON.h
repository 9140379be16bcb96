#pragma once

#include <string_view>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

class JSONRecordReader;

// The required "warnings" array of a project result.
std::vector<ApplicationWarning> decodeApplicationWarnings(const JSONRecordReader& reader,
                                                          std::string_view key);
JSONValue encodeApplicationWarnings(const std::vector<ApplicationWarning>& warnings);
// The "warnings" member of a use-case result that may leave it out: an empty list when missing or
// null.
std::vector<ApplicationWarning> decodeOptionalApplicationWarnings(const JSONRecordReader& reader);

}  // namespace mirel::scene
