#pragma once

#include <string>
#include <string_view>

namespace mirel::catalog::InterfaceLocalization {

// The process-wide interface language ("en" or "zh-Hans"), read and written under one lock.
// The installation preferences set it; until they do it is "en".
std::string currentLocaleIdentifier();
void setCurrentLocaleIdentifier(std::string identifier);
// The interface text of a key in the current language: the simplified-Chinese table when the
// identifier is "zh-Hans", the English one otherwise; the key itself when neither has it.
std::string text(std::string_view key);

}  // namespace mirel::catalog::InterfaceLocalization
