#pragma once

#include <string>

namespace mirel::support::InterfaceLanguage {

// The process-wide interface language ("en" or "zh-Hans"), read and written under one lock. The
// installation preferences set it; until they do it is "en". Each area keeps its own text tables
// and picks the simplified-Chinese one when this says so.
std::string currentLocaleIdentifier();
void setCurrentLocaleIdentifier(std::string identifier);
bool isSimplifiedChinese();

}  // namespace mirel::support::InterfaceLanguage
