/*
 * Converts a template summary to and from JSON and picks the name to show for it. The localized
 * name is stored and written exactly as received; trimming happens only when a name is asked for.
 * The interface name builds on the display name, but uses it for one interface language only.
 */
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::dashboard {

namespace {

constexpr std::string_view kLocalizedNameKey = "localizedName";
constexpr std::string_view kPackIDKey = "packID";
constexpr std::string_view kPackVersionKey = "packVersion";
constexpr std::string_view kLicenseReferenceKey = "licenseReference";

}  // namespace

std::string DashboardTemplateSummary::displayName() const {
    if (localizedName) {
        // A localized name of " Poster \n" gives "Poster"; one made only of spaces counts as
        // missing and falls through to the plain name.
        std::string trimmed = support::trimmingWhitespaceAndNewlines(*localizedName);
        if (!trimmed.empty()) {
            return trimmed;
        }
    }
    return name;
}

std::string DashboardTemplateSummary::interfaceName() const {
    // The plain name is returned as stored, without the trimming that displayName gives a
    // localized name.
    return support::InterfaceLanguage::isSimplifiedChinese() ? displayName() : name;
}

DashboardTemplateSummary DashboardTemplateSummary::fromJSON(const scene::JSONValue& value,
                                                            const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    DashboardTemplateSummary summary;
    summary.id = reader.string(kIDKey);
    summary.name = reader.string(kNameKey);
    // The localized name and the preview are the only keys that may be missing; the others are
    // read as required.
    summary.localizedName = reader.optionalString(kLocalizedNameKey);
    summary.source = reader.string(kSourceKey);
    summary.packID = reader.string(kPackIDKey);
    summary.packVersion = reader.string(kPackVersionKey);
    summary.licenseReference = reader.string(kLicenseReferenceKey);
    if (const scene::JSONValue* preview = reader.optionalValue(kPreviewKey)) {
        summary.preview =
            DashboardPreviewReference::fromJSON(*preview, reader.pathFor(kPreviewKey));
    }
    return summary;
}

scene::JSONValue DashboardTemplateSummary::toJSON() const {
    scene::JSONObject object{{std::string(kIDKey), id},
                             {std::string(kNameKey), name},
                             {std::string(kSourceKey), source},
                             {std::string(kPackIDKey), packID},
                             {std::string(kPackVersionKey), packVersion},
                             {std::string(kLicenseReferenceKey), licenseReference}};
    // Writes the untrimmed text, so a summary read back compares equal to the one written.
    if (localizedName) {
        object.set(std::string(kLocalizedNameKey), *localizedName);
    }
    if (preview) {
        object.set(std::string(kPreviewKey), preview->toJSON());
    }
    return object;
}

}  // namespace mirel::dashboard
