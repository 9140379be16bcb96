#include "Mirel/Scene/Background/UseCases/SceneUseCaseJSON.h"

#include <optional>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Project/ProjectWarningsJSON.h"

namespace mirel::scene {

namespace {

template <typename Value, typename Parse>
Value decodeRawText(const JSONRecordReader& reader, std::string_view key, Parse parse) {
    const std::string text = reader.string(key);
    const std::optional<Value> value = parse(text);
    if (!value) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "Unknown value \"" + text + "\".");
    }
    return *value;
}

}  // namespace

std::vector<ApplicationWarning> decodeOptionalApplicationWarnings(const JSONRecordReader& reader) {
    if (reader.optionalValue("warnings") == nullptr) {
        return {};
    }
    return decodeApplicationWarnings(reader, "warnings");
}

std::string decodeRequestIDOrOperationID(const JSONRecordReader& reader) {
    if (reader.optionalValue("requestID") == nullptr) {
        return reader.string("operationID");
    }
    return reader.string("requestID");
}

SceneProjectMediaDestination decodeMediaDestination(const JSONRecordReader& reader,
                                                    std::string_view key) {
    return decodeRawText<SceneProjectMediaDestination>(reader, key,
                                                       sceneProjectMediaDestinationFromString);
}

SceneBackgroundMediaKind decodeMediaKind(const JSONRecordReader& reader, std::string_view key) {
    return decodeRawText<SceneBackgroundMediaKind>(reader, key, sceneBackgroundMediaKindFromString);
}

SceneBackgroundMediaOrigin decodeMediaOrigin(const JSONRecordReader& reader, std::string_view key) {
    return decodeRawText<SceneBackgroundMediaOrigin>(reader, key,
                                                     sceneBackgroundMediaOriginFromString);
}

}  // namespace mirel::scene
