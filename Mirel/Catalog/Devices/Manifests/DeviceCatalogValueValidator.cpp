/*
 * Holds the text rules that catalog fields are measured against, as tests that return a bool and
 * change nothing, plus require, which turns a false result into the catalog's validation
 * exception.
 */
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"

#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog::DeviceCatalogValueValidator {

void require(bool condition) {
    if (!condition) {
        throw scene::BundledDeviceCatalogValidationError();
    }
}

bool isBoundedText(std::string_view text, std::size_t maximumCharacters) {
    return support::isBoundedText(text, maximumCharacters, kMaximumTextBytes);
}

bool isTrimmed(std::string_view text) {
    return support::trimmingWhitespaceAndNewlines(text) == text;
}

bool isSafeComponent(std::string_view text) {
    // Both separators are refused on every platform. Only the whole texts "." and ".." are barred,
    // so "a..b" passes.
    return !text.empty() && text != "." && text != ".." &&
           text.find_first_of("/\\") == std::string_view::npos &&
           text.size() <= kMaximumTextBytes && !support::containsControlOrFormatCharacter(text);
}

bool isChecksum(std::string_view text) {
    constexpr std::string_view prefix = "sha256:";
    // The total must be 71 bytes, 7 of prefix and 64 of digits; upper-case digits fail the search
    // below.
    if (text.size() != prefix.size() + 64 || text.substr(0, prefix.size()) != prefix) {
        return false;
    }
    return text.substr(prefix.size()).find_first_not_of("0123456789abcdef") ==
           std::string_view::npos;
}

}  // namespace mirel::catalog::DeviceCatalogValueValidator
