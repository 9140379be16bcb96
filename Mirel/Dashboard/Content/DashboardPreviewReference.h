#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// Where a card's preview image lives.
enum class DashboardPreviewSource {
    bundledTemplate,   // a preview file of the bundled template catalog
    resourceCatalog,   // the preview of a downloadable resource, fetched by the thumbnail loader
    projectThumbnail,  // a project thumbnail file in the library's thumbnails folder
};

// "bundled_template", "resource_catalog", "project_thumbnail", and back by exact match.
std::string_view toString(DashboardPreviewSource source);
std::optional<DashboardPreviewSource> dashboardPreviewSourceFromString(std::string_view text);

// The preview image of a card, which the thumbnail loader turns into an image. For a project
// thumbnail the identifier is the project identifier and the relative path the file name inside
// the thumbnails folder.
struct DashboardPreviewReference {
    DashboardPreviewSource source = DashboardPreviewSource::projectThumbnail;
    std::string identifier;
    std::string relativePath;

    friend bool operator==(const DashboardPreviewReference&,
                           const DashboardPreviewReference&) = default;
    // Keys "source", "identifier", "relativePath", all required. Throws scene::JSONDecodingFailure.
    static DashboardPreviewReference fromJSON(const scene::JSONValue& value,
                                              const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::dashboard
