#pragma once

#include <vector>

#include "Mirel/Scene/Labels/UseCases/DirectionalLabelFontSummary.h"

namespace mirel::scene {

// The fonts installed on this machine that can be named and opened safely, in the system's order.
struct InstalledDirectionalLabelFontCatalogSnapshot {
    std::vector<DirectionalLabelFontSummary> fonts;
};

class InstalledDirectionalLabelFontCatalogProviding {
public:
    virtual ~InstalledDirectionalLabelFontCatalogProviding() = default;
    // Reads the system anew on every call.
    virtual InstalledDirectionalLabelFontCatalogSnapshot loadInstalledDirectionalLabelFonts()
        const = 0;
};

}  // namespace mirel::scene
