/*
 * Keeps one locale string for the whole process behind a mutex, both created on first use.
 */
#include "Mirel/Support/InterfaceLanguage.h"

#include <mutex>

namespace mirel::support::InterfaceLanguage {
namespace {

std::mutex& languageMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& localeIdentifier() {
    static std::string identifier = "en";
    return identifier;
}

}  // namespace

std::string currentLocaleIdentifier() {
    std::lock_guard lock(languageMutex());
    // The copy is made while the lock is held, so a later change cannot disturb the caller's
    // string.
    return localeIdentifier();
}

void setCurrentLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(languageMutex());
    localeIdentifier() = std::move(identifier);
}

// Matches exactly: "zh" or "zh-Hant" gives false.
bool isSimplifiedChinese() {
    return currentLocaleIdentifier() == "zh-Hans";
}

}  // namespace mirel::support::InterfaceLanguage
