#pragma once

#include <optional>
#include <string>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// One template as a dashboard card shows it. Identity is `id`; equality covers every field.
struct DashboardTemplateSummary {
    std::string id;
    std::string name;
    // A second, localised name.
    std::optional<std::string> localizedName;
    // Where the template comes from, as the catalog that lists it sets it.
    std::string source;
    std::string packID;
    std::string packVersion;
    std::string licenseReference;
    std::optional<DashboardPreviewReference> preview;

    // `localizedName` without surrounding white space and line breaks when that is not empty,
    // else `name`.
    std::string displayName() const;
    // The name the interface shows: the display name in a Simplified Chinese interface, `name`
    // in any other (the catalogs' localized names are Chinese).
    std::string interfaceName() const;

    friend bool operator==(const DashboardTemplateSummary&,
                           const DashboardTemplateSummary&) = default;
    // Keys are the field names; optional ones are left out when absent and may be missing.
    // Throws scene::JSONDecodingFailure.
    static DashboardTemplateSummary fromJSON(const scene::JSONValue& value,
                                             const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::dashboard
