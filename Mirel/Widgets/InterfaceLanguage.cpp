/*
 * Maps the interface languages to their identifiers and back; the identifier doubles as the string
 * table folder, so changing one changes both.
 */
#include "Mirel/Widgets/InterfaceLanguage.h"

namespace mirel::widgets {

std::string_view localeIdentifier(InterfaceLanguage language) {
    return language == InterfaceLanguage::simplifiedChinese ? "zh-Hans" : "en";
}

InterfaceLanguage interfaceLanguageFromLocaleIdentifier(std::string_view identifier) {
    // The match is exact: "zh-hans" or "zh-Hans-CN" gives English.
    return identifier == "zh-Hans" ? InterfaceLanguage::simplifiedChinese
                                   : InterfaceLanguage::english;
}

std::string_view stringTableFolder(InterfaceLanguage language) {
    return localeIdentifier(language);
}

}  // namespace mirel::widgets
