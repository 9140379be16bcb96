/*
 * Looks up the few interface texts the catalog supplies itself, in the language kept by
 * support::InterfaceLanguage. No language state is held here: the locale functions forward to that
 * class, and text() asks it again on each call.
 */
#include "Mirel/Catalog/Devices/SceneResources/InterfaceLocalization.h"

#include <map>

#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::catalog::InterfaceLocalization {
namespace {

// The texts the catalog composes itself.
const std::map<std::string, std::string, std::less<>>& table(bool chinese) {
    // Both tables are built once, on first use, and live until the program ends, so returning a
    // reference is sound. The transparent std::less<> lets find() take a string_view without
    // making a string.
    static const std::map<std::string, std::string, std::less<>> english{
        {"workspace.timeline.initialAnimation", "Initial Animation"}};
    static const std::map<std::string, std::string, std::less<>> simplifiedChinese{
        {"workspace.timeline.initialAnimation", "初始动画"}};
    return chinese ? simplifiedChinese : english;
}

}  // namespace

std::string currentLocaleIdentifier() {
    return support::InterfaceLanguage::currentLocaleIdentifier();
}

void setCurrentLocaleIdentifier(std::string identifier) {
    support::InterfaceLanguage::setCurrentLocaleIdentifier(std::move(identifier));
}

std::string text(std::string_view key) {
    const auto& texts = table(support::InterfaceLanguage::isSimplifiedChinese());
    const auto found = texts.find(key);
    return found == texts.end() ? std::string(key) : found->second;
}

}  // namespace mirel::catalog::InterfaceLocalization
