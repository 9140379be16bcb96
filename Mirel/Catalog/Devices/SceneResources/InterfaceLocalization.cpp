#include "Mirel/Catalog/Devices/SceneResources/InterfaceLocalization.h"

#include <map>
#include <mutex>

namespace mirel::catalog::InterfaceLocalization {
namespace {

std::mutex& localeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& localeIdentifier() {
    static std::string identifier = "en";
    return identifier;
}

// The texts the catalog composes itself.
const std::map<std::string, std::string, std::less<>>& table(bool chinese) {
    static const std::map<std::string, std::string, std::less<>> english{
        {"workspace.timeline.initialAnimation", "Initial Animation"}};
    static const std::map<std::string, std::string, std::less<>> simplifiedChinese{
        {"workspace.timeline.initialAnimation", "初始动画"}};
    return chinese ? simplifiedChinese : english;
}

}  // namespace

std::string currentLocaleIdentifier() {
    std::lock_guard lock(localeMutex());
    return localeIdentifier();
}

void setCurrentLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(localeMutex());
    localeIdentifier() = std::move(identifier);
}

std::string text(std::string_view key) {
    const auto& texts = table(currentLocaleIdentifier() == "zh-Hans");
    const auto found = texts.find(key);
    return found == texts.end() ? std::string(key) : found->second;
}

}  // namespace mirel::catalog::InterfaceLocalization
