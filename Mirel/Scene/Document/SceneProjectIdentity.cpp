/*
 * Applies one identifier rule to both kinds of project; the two public checks differ only in the
 * prefix they pass.
 */
#include "Mirel/Scene/Document/SceneProjectIdentity.h"

#include <algorithm>

namespace mirel::scene::SceneProjectIdentity {

namespace {

// Counts the prefix as well: 172 characters remain after "project_" and 163 after
// "template_project_".
constexpr std::size_t kMaximumLength = 180;

bool isAllowedCharacter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '.' || character == '-' ||
           character == '_';
}

}  // namespace

// "project_" alone is refused, "project_a" is accepted and "project_a..b" is refused.
// "template_project_a" fails the library check because the prefix must stand at the very start.
bool isValidProjectID(std::string_view identifier, std::string_view prefix) {
    // Every allowed character is one ASCII byte, so byte length is character length here.
    return identifier.starts_with(prefix) && identifier.size() > prefix.size() &&
           identifier.size() <= kMaximumLength && identifier.find("..") == std::string_view::npos &&
           std::all_of(identifier.begin(), identifier.end(), isAllowedCharacter);
}

bool isValidLibraryProjectID(std::string_view identifier) {
    return isValidProjectID(identifier, kLibraryProjectPrefix);
}

bool isValidTemplateProjectID(std::string_view identifier) {
    return isValidProjectID(identifier, kTemplateProjectPrefix);
}

}  // namespace mirel::scene::SceneProjectIdentity
