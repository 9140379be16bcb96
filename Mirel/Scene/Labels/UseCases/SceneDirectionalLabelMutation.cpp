/*
 * Reads and writes a label mutation as a JSON object whose "kind" decides which other member
 * belongs to it. Reading takes the kind first, refuses the member of the other cases, and then
 * builds the matching variant alternative; writing goes from the alternative back to the same
 * members.
 */
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelMutation.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// Looks for the key alone and never at its value, so a member that does not belong is refused
// whatever it holds.
void refusePresent(const JSONRecordReader& reader, std::string_view key) {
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
        sceneDirectionalLabelMutationKindFromJSON(reader.value(kKindKey), reader.pathFor(kKindKey));
    switch (kind) {
        case SceneDirectionalLabelMutationKind::replace:
            refusePresent(reader, kSetIDKey);
            return {Replace{SceneDirectionalLabelSettings::fromJSON(reader.value(kSettingsKey),
                                                                    reader.pathFor(kSettingsKey))}};
        case SceneDirectionalLabelMutationKind::clearAll:
            refusePresent(reader, kSettingsKey);
            return {ClearAll{reader.string(kSetIDKey)}};
        case SceneDirectionalLabelMutationKind::resetPlacement:
            refusePresent(reader, kSettingsKey);
            return {ResetPlacement{reader.string(kSetIDKey)}};
    }
    // Reached only if the kind is none of the three cases above, since each of them returns.
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kKindKey),
                              "The directional label mutation kind is unknown.");
}

JSONValue SceneDirectionalLabelMutation::toJSON() const {
    // The kind is the variant's index cast to the enum, so the enum values and the variant's
    // alternatives must keep the same order.
    JSONObject object{{std::string(kKindKey), sceneDirectionalLabelMutationKindToJSON(kind())}};
    if (const auto* replace = std::get_if<Replace>(&value)) {
        object.set(std::string(kSettingsKey), replace->settings.toJSON());
    } else if (const auto* clear = std::get_if<ClearAll>(&value)) {
        object.set(std::string(kSetIDKey), JSONValue(clear->setID));
    } else {
        // Assumes the one remaining alternative; with a fourth one added, std::get would throw
        // std::bad_variant_access here.
        object.set(std::string(kSetIDKey), JSONValue(std::get<ResetPlacement>(value).setID));
    }
    return object;
}

}  // namespace mirel::scene
