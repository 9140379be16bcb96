/*
 * Gives a catalog warning its stored JSON form and a text identity. Both are built on the same
 * code text, taken from one table that is also searched when reading, so changing a text changes
 * the identity and makes JSON stored with the old text undecodable.
 */
#include "Mirel/Dashboard/Content/DashboardContentWarning.h"

#include <array>

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

// The entries follow the order of DashboardContentWarningCode, because the enumerator's value is
// the index; a new code needs its text at the same position.
constexpr std::array<std::string_view, 6> kContentWarningCodeTexts = {
    "project_library_unavailable",  "project_package_damaged",       "project_preview_unavailable",
    "template_catalog_unavailable", "template_resource_unavailable", "resource_integrity_failed",
};

constexpr std::string_view kItemIDKey = "itemID";
constexpr std::string_view kWholeCatalog = "catalog";

}  // namespace

std::string_view toString(DashboardContentWarningCode code) {
    return kContentWarningCodeTexts[static_cast<std::size_t>(code)];
}

std::optional<DashboardContentWarningCode> dashboardContentWarningCodeFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kContentWarningCodeTexts.size(); ++index) {
        if (kContentWarningCodeTexts[index] == text) {
            return static_cast<DashboardContentWarningCode>(index);
        }
    }
    return std::nullopt;
}

// A damaged package "Poster" gives "project_package_damaged:Poster". Warnings with equal code and
// item share one identity.
std::string DashboardContentWarning::id() const {
    std::string identity(toString(code));
    identity += ':';
    // Both branches are views, so the item's text is not copied before it is appended.
    identity += itemID ? std::string_view(*itemID) : kWholeCatalog;
    return identity;
}

DashboardContentWarning DashboardContentWarning::fromJSON(const scene::JSONValue& value,
                                                          const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    const std::string codeText = reader.string(kCodeKey);
    const auto code = dashboardContentWarningCodeFromString(codeText);
    // Checked before the result is built, since the code is dereferenced there.
    if (!code) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor(kCodeKey),
                                         "Unknown dashboard warning code \"" + codeText + "\".");
    }
    return {*code, reader.optionalString(kItemIDKey)};
}

scene::JSONValue DashboardContentWarning::toJSON() const {
    scene::JSONObject object{{std::string(kCodeKey), toString(code)}};
    if (itemID) {
        object.set(std::string(kItemIDKey), *itemID);
    }
    return object;
}

}  // namespace mirel::dashboard
