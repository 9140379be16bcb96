#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Legacy resource identifiers and the canonical identifiers that replace them, per resource kind.
// Decoding checks only the JSON shape; the reducer validates a plan before applying it.
struct SceneResourceIdentityMigrationPlan {
    // Legacy identifier to canonical identifier.
    std::map<std::string, std::string> deviceIDs;
    std::map<std::string, std::string> colorIDs;
    std::map<std::string, std::string> environmentPresetIDs;

    friend bool operator==(const SceneResourceIdentityMigrationPlan&,
                           const SceneResourceIdentityMigrationPlan&) = default;
    std::size_t hash() const;

    // All three keys are required (an empty map is {}); every member value must be a string.
    // Other keys are ignored. Throws JSONDecodingFailure.
    static SceneResourceIdentityMigrationPlan fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene

template <>
struct std::hash<mirel::scene::SceneResourceIdentityMigrationPlan> {
    std::size_t operator()(
        const mirel::scene::SceneResourceIdentityMigrationPlan& plan) const noexcept {
        return plan.hash();
    }
};
