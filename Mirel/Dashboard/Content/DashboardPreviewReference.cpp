/*
 * Stores a preview reference as a JSON object of three strings and reads it back. The source
 * travels as text from a table shared by both directions; the identifier and path are passed
 * through without checks on their content.
 */
#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"

#include <array>

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

// Position equals the enumerator's value in DashboardPreviewSource, so "resource_catalog" at index
// 1 stands for resourceCatalog. Reordering either list alone would change the meaning of stored
// references.
constexpr std::array<std::string_view, 3> kSourceTexts = {"bundled_template", "resource_catalog",
                                                          "project_thumbnail"};

constexpr std::string_view kIdentifierKey = "identifier";
constexpr std::string_view kRelativePathKey = "relativePath";

}  // namespace

std::string_view toString(DashboardPreviewSource source) {
    return kSourceTexts[static_cast<std::size_t>(source)];
}

std::optional<DashboardPreviewSource> dashboardPreviewSourceFromString(std::string_view text) {
    for (std::size_t index = 0; index < kSourceTexts.size(); ++index) {
        if (kSourceTexts[index] == text) {
            return static_cast<DashboardPreviewSource>(index);
        }
    }
    return std::nullopt;
}

DashboardPreviewReference DashboardPreviewReference::fromJSON(const scene::JSONValue& value,
                                                              const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    const std::string sourceText = reader.string(kSourceKey);
    const auto source = dashboardPreviewSourceFromString(sourceText);
    // Without a known source the other two strings cannot be interpreted, so decoding stops here.
    if (!source) {
        throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                         reader.pathFor(kSourceKey),
                                         "Unknown preview source \"" + sourceText + "\".");
    }
    // Braced initialisers run left to right, so a bad identifier is reported before a bad relative
    // path.
    return {*source, reader.string(kIdentifierKey), reader.string(kRelativePathKey)};
}

scene::JSONValue DashboardPreviewReference::toJSON() const {
    return scene::JSONObject{{std::string(kSourceKey), toString(source)},
                             {std::string(kIdentifierKey), identifier},
                             {std::string(kRelativePathKey), relativePath}};
}

}  // namespace mirel::dashboard
