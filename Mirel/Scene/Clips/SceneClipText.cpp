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
    if (text.empty()) {
        return false;
    }
    // Identifiers are mostly ASCII, read here in one pass: an ASCII character is one grapheme
    // cluster, and its letters and digits are its only ones of categories L*, M* and N*. Any
    // other ASCII character, or two dots in a row, refuses the text whatever follows.
    bool ascii = true;
    char previous = '\0';
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            ascii = false;
            break;
        }
        const bool accepted = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                              (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' ||
                              byte == '.';
        if (!accepted || (byte == '.' && previous == '.')) {
            return false;
        }
        previous = byte;
    }
    if (ascii) {
        return text.size() <= kMaximumIdentifierCharacters;
    }
    // The scalar check goes before counting characters: it refuses ill-formed UTF-8.
    return text.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(text, "-_.") &&
           support::graphemeClusterCount(text) <= kMaximumIdentifierCharacters;
}

}  // namespace mirel::scene::SceneClipText
