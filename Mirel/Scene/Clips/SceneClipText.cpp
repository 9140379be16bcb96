#include "Mirel/Scene/Clips/SceneClipText.h"

#include <array>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::SceneClipText {

namespace {

constexpr std::size_t kMaximumClipTextBytes = 1024;
constexpr std::size_t kMaximumClipIdentifierCharacters = 180;

}  // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    return support::trimmingWhitespaceAndNewlines(text);
}

bool isBoundedText(std::string_view text, std::size_t maximumCharacters) {
    return support::isBoundedText(text, maximumCharacters, kMaximumClipTextBytes);
}

bool isSafeIdentifier(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // Identifiers are mostly ASCII, read here in one pass: an ASCII character is one grapheme
    // cluster, and its letters and digits are its only ones of categories L*, M* and N*. Any
    // other ASCII character, or two dots in a row, refuses the text whatever follows.
    static constexpr auto kAccepted = [] {
        std::array<bool, 128> accepted{};
        for (char byte = 'a'; byte <= 'z'; ++byte) {
            accepted[static_cast<unsigned char>(byte)] = true;
        }
        for (char byte = 'A'; byte <= 'Z'; ++byte) {
            accepted[static_cast<unsigned char>(byte)] = true;
        }
        for (char byte = '0'; byte <= '9'; ++byte) {
            accepted[static_cast<unsigned char>(byte)] = true;
        }
        accepted['-'] = accepted['_'] = accepted['.'] = true;
        return accepted;
    }();
    bool ascii = true;
    bool afterDot = false;
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x80) {
            ascii = false;
            break;
        }
        const bool dot = byte == '.';
        if (!kAccepted[byte] || (dot && afterDot)) {
            return false;
        }
        afterDot = dot;
    }
    if (ascii) {
        return text.size() <= kMaximumClipIdentifierCharacters;
    }
    // The scalar check goes before counting characters: it refuses ill-formed UTF-8.
    return text.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(text, "-_.") &&
           support::graphemeClusterCount(text) <= kMaximumClipIdentifierCharacters;
}

}  // namespace mirel::scene::SceneClipText
