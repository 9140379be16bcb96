#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One project as the library lists it. Dates are stored as ISO 8601 text.
struct ProjectLibrarySummary {
    std::string id;
    std::string name;
    std::int64_t revision = 0;
    std::chrono::system_clock::time_point createdAt;
    std::chrono::system_clock::time_point updatedAt;
    std::int64_t canvasWidth = 0;
    std::int64_t canvasHeight = 0;

    friend bool operator==(const ProjectLibrarySummary&, const ProjectLibrarySummary&) = default;
    static ProjectLibrarySummary fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
