/*
 * Tests and trims font names and search queries against shared limits on length, encoding and
 * characters.
 */
#include "Mirel/Scene/Labels/UseCases/DirectionalLabelFontCatalogContract.h"

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::DirectionalLabelFontCatalogContract {

bool isSafeOptionalName(std::string_view text, std::size_t maximumCharacters) {
    // The order matters: the byte limit bounds the work of the later checks, and the text is known
    // to be valid UTF-8 before its clusters are counted.
    return text.size() <= kMaximumBytes && support::isValidUTF8(text) &&
           support::graphemeClusterCount(text) <= maximumCharacters &&
           !support::containsControlOrFormatCharacter(text);
}

bool isSafeQuery(std::string_view text) {
    return isSafeOptionalName(text, 160);
}

std::optional<std::string> safeHumanName(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    std::string trimmed = support::trimmingWhitespaceAndNewlines(*name);
    if (trimmed.empty() || !isSafeOptionalName(trimmed, kMaximumNameCharacters)) {
        return std::nullopt;
    }
    return trimmed;
}

}  // namespace mirel::scene::DirectionalLabelFontCatalogContract
