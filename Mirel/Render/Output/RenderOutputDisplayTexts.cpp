#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::render::RenderOutputDisplayTexts {

// The texts are the string tables' "render.output.<key>" entries, in the interface language.
std::string text(std::string_view key) {
    widgets::Localization& localization = widgets::Localization::shared();
    const std::string tableKey = "render.output." + std::string(key);
    const auto& english = localization.tables().table(widgets::InterfaceLanguage::english);
    if (english.find(tableKey) == english.end()) {
        return std::string(key);
    }
    return localization.text(tableKey).toStdString();
}

}  // namespace mirel::render::RenderOutputDisplayTexts
