/*
 * Maps label mutation kinds to their stored texts and back through one table. The JSON functions
 * build on the two text functions, and an unknown text becomes a decoding failure only at the JSON
 * level.
 */
#include "Mirel/Scene/Project/SceneDirectionalLabelMutationKind.h"

#include <array>
#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

// The order must follow the enumerators, because the position is cast to and from the enum:
// "reset_placement" at index 2 is resetPlacement. Reordering either side alone would change the
// meaning of stored data.
constexpr std::array<std::string_view, 3> kLabelMutationKindTexts = {"replace", "clear_all",
                                                                     "reset_placement"};

}  // namespace

// The index is not checked, so the kind must be a declared enumerator. The view points at a string
// literal and never dangles.
std::string_view toString(SceneDirectionalLabelMutationKind kind) {
    return kLabelMutationKindTexts[static_cast<std::size_t>(kind)];
}

std::optional<SceneDirectionalLabelMutationKind> sceneDirectionalLabelMutationKindFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kLabelMutationKindTexts.size(); ++index) {
        if (kLabelMutationKindTexts[index] == text) {
            return static_cast<SceneDirectionalLabelMutationKind>(index);
        }
    }
    return std::nullopt;
}

JSONValue sceneDirectionalLabelMutationKindToJSON(SceneDirectionalLabelMutationKind kind) {
    return toString(kind);
}

SceneDirectionalLabelMutationKind sceneDirectionalLabelMutationKindFromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const std::string text = decodeJSONString(value, path);
    const auto kind = sceneDirectionalLabelMutationKindFromString(text);
    if (!kind) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, path,
            "Cannot initialize SceneDirectionalLabelMutationKind from invalid String value " +
                text);
    }
    return *kind;
}

}  // namespace mirel::scene
