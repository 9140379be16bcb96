#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Which of the three label mutations a label request or result carries; stored as its raw text.
enum class SceneDirectionalLabelMutationKind {
    replace,         // "replace": the whole label set gets new settings
    clearAll,        // "clear_all": every label of the named set is cleared
    resetPlacement,  // "reset_placement": the placement of the named set is reset
};

std::string_view toString(SceneDirectionalLabelMutationKind kind);
// Exact, case-sensitive match of a raw text; any other text is no kind.
std::optional<SceneDirectionalLabelMutationKind> sceneDirectionalLabelMutationKindFromString(
    std::string_view text);

JSONValue sceneDirectionalLabelMutationKindToJSON(SceneDirectionalLabelMutationKind kind);
// Throws JSONDecodingFailure (data corrupted for an unknown text, type mismatch for a non-string).
SceneDirectionalLabelMutationKind sceneDirectionalLabelMutationKindFromJSON(
    const JSONValue& value, const JSONCodingPath& path = {});

}  // namespace mirel::scene
