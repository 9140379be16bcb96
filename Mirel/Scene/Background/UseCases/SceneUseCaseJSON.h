#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

class JSONRecordReader;

// The "warnings" member of a use-case result: an empty list when missing or null.
std::vector<ApplicationWarning> decodeOptionalApplicationWarnings(const JSONRecordReader& reader);
// "requestID", or when it is missing or null the older key "operationID".
std::string decodeRequestIDOrOperationID(const JSONRecordReader& reader);
// Raw-text enumerations of the media records; an unknown text is a decoding failure.
SceneProjectMediaDestination decodeMediaDestination(const JSONRecordReader& reader,
                                                    std::string_view key);
SceneBackgroundMediaKind decodeMediaKind(const JSONRecordReader& reader, std::string_view key);
SceneBackgroundMediaOrigin decodeMediaOrigin(const JSONRecordReader& reader, std::string_view key);

}  // namespace mirel::scene
