#include "Mirel/Scene/Clips/SceneClipText.h"

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::SceneClipText {

namespace {

constexpr std::size_t kMaximumTextBytes = 1024;
constexpr std::size_t kMaximumIdentifierCharacters = 180;

}  // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    return support::trimmingWhitespaceAndNewlines(text);
}

bool isBoundedText(std::string_view text, std::size_t maximumCharacters) {
    return support::isBoundedText(text, maximumCharacters, kMaximumTextBytes);
}

bool isSafeIdentifier(std::string_view text) {
    // The scalar check goes before counting characters: it refuses ill-formed UTF-8.
    return !text.empty() && text.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(text, "-_.") &&
           support::graphemeClusterCount(text) <= kMaximumIdentifierCharacters;
}

}  // namespace mirel::scene::SceneClipText
