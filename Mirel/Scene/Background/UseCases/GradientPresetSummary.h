#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/Background/SceneGradientPresetID.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One built-in gradient preset as the preset grid lists it.
struct GradientPresetSummary {
    SceneGradientPresetID id;
    std::string displayName;
    // Position in the catalog, 1 to 180.
    std::int64_t displayOrder = 0;

    friend bool operator==(const GradientPresetSummary&, const GradientPresetSummary&) = default;

    // "id", "displayName", "displayOrder", all required. Throws JSONDecodingFailure.
    static GradientPresetSummary fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
