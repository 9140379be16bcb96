#pragma once

#include <string>
#include <variant>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Project/SceneDirectionalLabelMutationKind.h"

namespace mirel::scene {

// One change of a project's directional labels: a whole new set, clearing every text, or putting
// the placement back to the default.
struct SceneDirectionalLabelMutation {
    struct Replace {
        SceneDirectionalLabelSettings settings;
        friend bool operator==(const Replace&, const Replace&) = default;
    };
    struct ClearAll {
        std::string setID;
        friend bool operator==(const ClearAll&, const ClearAll&) = default;
    };
    struct ResetPlacement {
        std::string setID;
        friend bool operator==(const ResetPlacement&, const ResetPlacement&) = default;
    };

    std::variant<Replace, ClearAll, ResetPlacement> value;

    SceneDirectionalLabelMutationKind kind() const {
        return static_cast<SceneDirectionalLabelMutationKind>(value.index());
    }

    friend bool operator==(const SceneDirectionalLabelMutation&,
                           const SceneDirectionalLabelMutation&) = default;

    // "kind" first, then "settings" (replace) or "setID" (clear, reset); the member of the other
    // cases must be absent ("The directional label mutation is inconsistent."). Throws
    // JSONDecodingFailure.
    static SceneDirectionalLabelMutation fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
