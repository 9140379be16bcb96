#pragma once

#include <string_view>

namespace mirel::scene {

// Whether a font is installed on this machine under exactly this PostScript name.
class SceneDirectionalLabelFontValidating {
public:
    virtual ~SceneDirectionalLabelFontValidating() = default;
    virtual bool isInstalledFont(std::string_view postScriptName) const = 0;
};

}  // namespace mirel::scene
