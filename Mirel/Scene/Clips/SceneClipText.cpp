#include "Mirel/Scene/Clips/SceneClipText.h"

#include <algorithm>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::SceneClipText {

namespace {

constexpr std::size_t kMaximumTextBytes = 1024;
constexpr std::size_t kMaximumIdentifierCharacters = 180;

bool isWhitespaceOrNewline(char32_t scalar) {
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    using support::UnicodeGeneralCategory;
    const UnicodeGeneralCategory category = support::generalCategory(scalar);
    return category == UnicodeGeneralCategory::spaceSeparator ||
           category == UnicodeGeneralCategory::lineSeparator ||
           category == UnicodeGeneralCategory::paragraphSeparator;
}

}  // namespace

std::string trimmedWhitespaceAndNewlines(std::string_view text) {
    const auto scalars = support::decodeUTF8(text);
    if (!scalars) {
        return std::string(text);
    }
    auto first = std::find_if_not(scalars->begin(), scalars->end(), isWhitespaceOrNewline);
    auto last = std::find_if_not(scalars->rbegin(), std::make_reverse_iterator(first),
                                 isWhitespaceOrNewline)
                    .base();
    const std::size_t offset = static_cast<std::size_t>(first - scalars->begin());
    return support::encodeUTF8(
        std::u32string_view(scalars->data() + offset, static_cast<std::size_t>(last - first)));
}

bool isBoundedText(std::string_view text, std::size_t maximumCharacters) {
    return !text.empty() && text.size() <= kMaximumTextBytes &&
           support::graphemeClusterCount(text) <= maximumCharacters &&
           !support::containsControlOrFormatCharacter(text);
}

bool isSafeIdentifier(std::string_view text) {
    if (text.empty() || text.find("..") != std::string_view::npos ||
        support::graphemeClusterCount(text) > kMaximumIdentifierCharacters) {
        return false;
    }
    const auto scalars = support::decodeUTF8(text);
    if (!scalars) {
        return false;
    }
    return std::all_of(scalars->begin(), scalars->end(), [](char32_t scalar) {
        return scalar == U'-' || scalar == U'_' || scalar == U'.' ||
               support::isAlphanumeric(scalar);
    });
}

}  // namespace mirel::scene::SceneClipText
