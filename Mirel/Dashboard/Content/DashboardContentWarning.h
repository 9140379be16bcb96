#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// Why part of a dashboard list is missing.
enum class DashboardContentWarningCode {
    projectLibraryUnavailable,    // the project library folder could not be listed
    projectPackageDamaged,        // one project package was skipped
    projectPreviewUnavailable,    // (no emitter; part of the vocabulary)
    templateCatalogUnavailable,   // a template catalog could not be read
    templateResourceUnavailable,  // one template's files are missing
    resourceIntegrityFailed,      // a catalog's files failed verification
};

// "project_library_unavailable", ... and back by exact match.
std::string_view toString(DashboardContentWarningCode code);
std::optional<DashboardContentWarningCode> dashboardContentWarningCodeFromString(
    std::string_view text);

// A warning a catalog attaches to its list; `itemID` names the item (a package folder name),
// absent for a warning about a whole catalog.
struct DashboardContentWarning {
    DashboardContentWarningCode code = DashboardContentWarningCode::projectPackageDamaged;
    std::optional<std::string> itemID;

    // The code's text, ":" and the item identifier or "catalog"
    // ("project_library_unavailable:catalog").
    std::string id() const;

    friend bool operator==(const DashboardContentWarning&,
                           const DashboardContentWarning&) = default;
    // Keys "code" and "itemID" (left out when absent). Throws scene::JSONDecodingFailure.
    static DashboardContentWarning fromJSON(const scene::JSONValue& value,
                                            const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::dashboard
