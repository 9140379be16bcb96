#pragma once

#include <string_view>

namespace mirel::widgets {

// The language of every text a person reads. The string tables hold each text in both.
enum class InterfaceLanguage { english, simplifiedChinese };

// "en" or "zh-Hans": the identifier the process-wide language state of Support holds.
std::string_view localeIdentifier(InterfaceLanguage language);
// The language of such an identifier; any other identifier is English.
InterfaceLanguage interfaceLanguageFromLocaleIdentifier(std::string_view identifier);
// The folder of a language's string tables under Resources/Strings ("en", "zh-Hans").
std::string_view stringTableFolder(InterfaceLanguage language);

}  // namespace mirel::widgets
