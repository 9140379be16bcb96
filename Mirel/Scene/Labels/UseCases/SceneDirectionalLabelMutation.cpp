#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelMutation.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

constexpr const char* kKind = "kind";
constexpr const char* kSettings = "settings";
constexpr const char* kSetID = "setID";

void refusePresent(const JSONRecordReader& reader, const char* key) {
    if (reader.members().find(key) != nullptr) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                                  "The directional label mutation is inconsistent.");
    }
}

}  // namespace

SceneDirectionalLabelMutation SceneDirectionalLabelMutation::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const SceneDirectionalLabelMutationKind kind =
        sceneDirectionalLabelMutationKindFromJSON(reader.value(kKind), reader.pathFor(kKind));
    switch (kind) {
        case SceneDirectionalLabelMutationKind::replace:
            refusePresent(reader, kSetID);
            return {Replace{SceneDirectionalLabelSettings::fromJSON(reader.value(kSettings),
                                                                    reader.pathFor(kSettings))}};
        case SceneDirectionalLabelMutationKind::clearAll:
            refusePresent(reader, kSettings);
            return {ClearAll{reader.string(kSetID)}};
        case SceneDirectionalLabelMutationKind::resetPlacement:
            refusePresent(reader, kSettings);
            return {ResetPlacement{reader.string(kSetID)}};
    }
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kKind),
                              "The directional label mutation kind is unknown.");
}

JSONValue SceneDirectionalLabelMutation::toJSON() const {
    JSONObject object{{kKind, sceneDirectionalLabelMutationKindToJSON(kind())}};
    if (const auto* replace = std::get_if<Replace>(&value)) {
        object.set(kSettings, replace->settings.toJSON());
    } else if (const auto* clear = std::get_if<ClearAll>(&value)) {
        object.set(kSetID, JSONValue(clear->setID));
    } else {
        object.set(kSetID, JSONValue(std::get<ResetPlacement>(value).setID));
    }
    return object;
}

}  // namespace mirel::scene
