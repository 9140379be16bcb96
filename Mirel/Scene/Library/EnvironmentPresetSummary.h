#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One installed environment preset as the catalog lists it.
struct EnvironmentPresetSummary {
    std::string id;
    std::string name;
    // Content version.
    std::string version;
    // Position in the catalog.
    std::int64_t displayOrder = 0;

    friend bool operator==(const EnvironmentPresetSummary&,
                           const EnvironmentPresetSummary&) = default;

    // Keys "id", "name", "version", "displayOrder", all required; others ignored.
    // Throws JSONDecodingFailure.
    static EnvironmentPresetSummary fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
