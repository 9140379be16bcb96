/*
 * Answers whether a font is installed by asking fontconfig for its match and comparing names; no
 * match and a substitute both count as not installed.
 */
#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontValidator.h"

#include "Mirel/Catalog/Fonts/FontconfigSession.h"

namespace mirel::catalog {

bool FontconfigDirectionalLabelFontValidator::isInstalledFont(
    std::string_view postScriptName) const {
    if (postScriptName.empty()) {
        return false;
    }
    const std::optional<std::string> matched =
        FontconfigSession::matchedPostScriptName(postScriptName);
    return matched && *matched == postScriptName;
}

}  // namespace mirel::catalog
