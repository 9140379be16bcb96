#pragma once

#include <cstddef>
#include <optional>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Where the directional labels stand in a camera state: x, y and an optional levitation z.
struct SceneDirectionalLabelPosition {
    double x = 0;
    double y = 0;
    std::optional<double> z;

    friend bool operator==(const SceneDirectionalLabelPosition&,
                           const SceneDirectionalLabelPosition&) = default;
    std::size_t hash() const;
    // "x" and "y" required, "z" optional; no range check (see the label animation validator).
    static SceneDirectionalLabelPosition fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Checks a labels position: x and y finite within 10000, z absent or finite within 200.
namespace SceneDirectionalLabelAnimationValidator {
// Returns the position unchanged; throws SceneDomainFailure (invalid animation clip).
SceneDirectionalLabelPosition validated(const SceneDirectionalLabelPosition& position);
}  // namespace SceneDirectionalLabelAnimationValidator

}  // namespace mirel::scene
