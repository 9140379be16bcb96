/*
 * Holds the decoding steps that several media records share, so their keys and enumeration texts
 * are read alike. Each enumeration decoder pairs the reader with the text conversion of its own
 * type.
 */
#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"

#include <optional>

#include "Mirel/Scene/JSON/JSONEnumDecoding.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

std::string decodeRequestIDOrOperationID(const JSONRecordReader& reader) {
    // When both keys are present, "requestID" wins and "operationID" is not read. The fallback is
    // a plain required read, so a record with neither key is not accepted with an empty
    // identifier.
    if (reader.optionalValue("requestID") == nullptr) {
        return reader.string("operationID");
    }
    return reader.string("requestID");
}

SceneProjectMediaDestination decodeMediaDestination(const JSONRecordReader& reader,
                                                    std::string_view key) {
    return decodeJSONEnum<SceneProjectMediaDestination>(reader, key,
                                                        sceneProjectMediaDestinationFromString);
}

SceneBackgroundMediaKind decodeMediaKind(const JSONRecordReader& reader, std::string_view key) {
    return decodeJSONEnum<SceneBackgroundMediaKind>(reader, key,
                                                    sceneBackgroundMediaKindFromString);
}

SceneBackgroundMediaOrigin decodeMediaOrigin(const JSONRecordReader& reader, std::string_view key) {
    return decodeJSONEnum<SceneBackgroundMediaOrigin>(reader, key,
                                                      sceneBackgroundMediaOriginFromString);
}

}  // namespace mirel::scene
