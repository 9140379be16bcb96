#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/UseCases/DirectionalLabelFontSummary.h"

namespace mirel::scene {

class InstalledDirectionalLabelFontCatalogProviding;
class ProjectOperationFailure;

struct ListInstalledDirectionalLabelFontsRequest {
    std::optional<std::string> query;
    // 0 to 20000; may lie past the last match.
    std::int64_t offset = 0;
    // 1 to 512.
    std::int64_t limit = 512;
};

struct ListInstalledDirectionalLabelFontsResult {
    std::vector<DirectionalLabelFontSummary> fonts;
    std::int64_t matchingFontCount = 0;
    std::int64_t offset = 0;
    std::optional<std::int64_t> nextOffset;

    friend bool operator==(const ListInstalledDirectionalLabelFontsResult&,
                           const ListInstalledDirectionalLabelFontsResult&) = default;

    // "fonts", "matchingFontCount", "offset" required; "nextOffset" optional and left out when
    // absent. Throws JSONDecodingFailure.
    static ListInstalledDirectionalLabelFontsResult fromJSON(const JSONValue& value,
                                                             const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Lists the installed fonts usable for labels: checked, searched (case, diacritics and width
// folded), sorted by display, family and PostScript name, and paged.
class ListInstalledDirectionalLabelFontsUseCase {
public:
    static constexpr std::int64_t kMaximumOffset = 20000;
    static constexpr std::int64_t kMaximumLimit = 512;
    static constexpr std::size_t kMaximumFonts = 20000;

    explicit ListInstalledDirectionalLabelFontsUseCase(
        const InstalledDirectionalLabelFontCatalogProviding& provider);

    // Throws ProjectOperationFailure: invalidRequest, catalogIntegrity or cancelled.
    ListInstalledDirectionalLabelFontsResult execute(
        const ListInstalledDirectionalLabelFontsRequest& request, std::stop_token stop = {}) const;

    // "invalid_directional_labels", "The installed-font catalog request is outside the supported
    // range."
    static ProjectOperationFailure invalidRequestFailure();
    // "resource_integrity_failed", "The installed directional-label fonts could not be read
    // safely."
    static ProjectOperationFailure catalogIntegrityFailure();

private:
    const InstalledDirectionalLabelFontCatalogProviding& provider_;
};

}  // namespace mirel::scene
