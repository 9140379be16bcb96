#pragma once

#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

class JSONRecordReader;

// The "warnings" member of a use-case result: an empty list when missing or null.
std::vector<ApplicationWarning> decodeOptionalApplicationWarnings(const JSONRecordReader& reader);

}  // namespace mirel::scene
