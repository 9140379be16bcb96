#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// One project of the library as a dashboard card shows it. Identity is `id`; equality covers
// every field.
struct DashboardProjectSummary {
    // The package folder name without its extension ("project_" followed by the rest).
    std::string id;
    std::string name;
    std::int64_t revision = 0;
    std::chrono::system_clock::time_point updatedAt;
    std::optional<double> canvasWidth;
    std::optional<double> canvasHeight;
    // Present only when the thumbnail file of the current revision exists.
    std::optional<DashboardPreviewReference> preview;
    std::optional<std::string> primaryDeviceID;
    std::optional<std::string> sourceTemplateID;
    std::optional<std::string> sourceSceneResourceID;
    // Carried unchanged for the dashboard views; the recent-project catalog leaves it empty.
    std::optional<scene::JSONValue> qaDashboardPresentation;

    // "1.78:1" for 1920 x 1080: width / height with two decimals, when both are present and
    // greater than 0.
    std::optional<std::string> aspectRatioLabel() const;

    friend bool operator==(const DashboardProjectSummary&,
                           const DashboardProjectSummary&) = default;
    // Keys are the field names; optional ones are left out when absent and may be missing; dates
    // are ISO 8601 text. Throws scene::JSONDecodingFailure.
    static DashboardProjectSummary fromJSON(const scene::JSONValue& value,
                                            const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::dashboard
