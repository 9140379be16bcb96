#pragma once

#include "Mirel/Scene/Labels/UseCases/InstalledDirectionalLabelFontCatalogProviding.h"

namespace mirel::catalog {

// The installed fonts as fontconfig lists them: one entry per PostScript name (first copy wins),
// kept only when fontconfig resolves that name back to a font of the same PostScript name.
class FontconfigDirectionalLabelFontCatalogProvider final
    : public scene::InstalledDirectionalLabelFontCatalogProviding {
public:
    scene::InstalledDirectionalLabelFontCatalogSnapshot loadInstalledDirectionalLabelFonts()
        const override;
};

}  // namespace mirel::catalog
