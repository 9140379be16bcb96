#pragma once

#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"

namespace mirel::catalog {

// A font counts as installed when fontconfig's best match for the PostScript name carries exactly
// that name; for an unknown name fontconfig offers a substitute whose name differs.
class FontconfigDirectionalLabelFontValidator final
    : public scene::SceneDirectionalLabelFontValidating {
public:
    bool isInstalledFont(std::string_view postScriptName) const override;
};

}  // namespace mirel::catalog
