/*
 * Checks the identifiers, names, revisions, canvas and source URL that project requests carry, and
 * reports a refusal as a ProjectOperationFailure. The validated overloads chain the single checks
 * in a fixed order and stop at the first that throws, so a request with several faults reports
 * just the earliest one. Nothing is kept between calls apart from the one shared cancellation
 * failure.
 */
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"
#include "Mirel/Support/HexDigits.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::ProjectRequestValidator {

namespace {

using Code = ProjectOperationFailure::Code;

constexpr std::size_t kMaximumRequestIDCharacters = 128;
constexpr std::size_t kMaximumProjectIDCharacters = 180;
constexpr std::size_t kMaximumProjectNameCharacters = 120;
// A single grapheme cluster can hold many combining marks, so the character limit alone would not
// bound the size of a name. This byte limit does.
constexpr std::size_t kMaximumProjectNameBytes = 1024;
constexpr std::string_view kProjectIDPrefix = "project_";
constexpr std::string_view kPackageExtension = "mirel";
constexpr std::string_view kFileScheme = "file:";

[[noreturn]] void throwInvalidRequestID() {
    throw ProjectOperationFailure(Code::invalidRequestID, "The request identifier is invalid.",
                                  false, true, std::nullopt,
                                  "Create a new request identifier and retry.");
}

// A malformed identifier carries the projectNotFound code, much as a malformed revision carries
// revisionConflict below. Only the message tells that the value itself was bad.
[[noreturn]] void throwInvalidProjectID() {
    throw ProjectOperationFailure(
        Code::projectNotFound, "The selected project identity is invalid.", false, true,
        std::nullopt, "Reload the Dashboard and choose the project again.");
}

[[noreturn]] void throwInvalidName() {
    throw ProjectOperationFailure(Code::invalidProjectName,
                                  "The project name must contain 1 to 120 visible characters.",
                                  true, true, std::nullopt, "Choose a shorter project name.");
}

[[noreturn]] void throwInvalidRevision() {
    throw ProjectOperationFailure(
        Code::revisionConflict, "The selected project revision is invalid.", true, true,
        std::nullopt, "Reload the Dashboard and choose the project again.");
}

[[noreturn]] void throwUnsupportedSource() {
    throw ProjectOperationFailure(Code::unsupportedFormat,
                                  "The selected item is not a Mirel project.", false, true,
                                  std::nullopt, "Choose a .mirel project package.");
}

// The ranges are spelled out because std::isalnum depends on the locale and is undefined for
// negative char values. validateProjectID relies on this set being pure ASCII when it takes the
// byte length as the character count.
bool isProjectIDCharacter(char character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '-' || character == '.' ||
           character == '_';
}

// Zero is a valid revision.
void checkRevision(std::int64_t revision) {
    if (revision < 0) {
        throwInvalidRevision();
    }
}

// The last path component of a file URL, percent-decoded; nothing for any other URL.
std::optional<std::string> fileURLLastComponent(std::string_view url) {
    // The length test has to come first: this form of std::equal reads as many characters from the
    // URL as the scheme has, without an end check. Only the URL side is lowered, so "FILE:"
    // matches too.
    if (url.size() < kFileScheme.size() ||
        !std::equal(kFileScheme.begin(), kFileScheme.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(kFileScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto pathStart = rest.find('/');
        if (pathStart == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(pathStart);
    }
    // Query and fragment are cut before decoding, so an escaped "%3F" stays part of the name. When
    // neither is present, npos keeps the whole text.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // A directory URL may end in slashes, which would otherwise leave an empty component. A lone
    // "/" is kept and gives an empty name, which isMirelPackageURL refuses for want of a dot.
    while (rest.size() > 1 && rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    const auto slash = rest.rfind('/');
    const std::string_view component =
        slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    std::string decoded;
    // Decoding follows the split at slashes, so an escaped "%2F" cannot divide the component.
    // "b%2Emirel" becomes "b.mirel", while a "%" without two hex digits after it is copied
    // literally.
    for (std::size_t index = 0; index < component.size(); ++index) {
        if (component[index] == '%' && index + 2 < component.size() &&
            support::hexDigitValue(component[index + 1]) >= 0 &&
            support::hexDigitValue(component[index + 2]) >= 0) {
            decoded.push_back(static_cast<char>(support::hexDigitValue(component[index + 1]) * 16 +
                                                support::hexDigitValue(component[index + 2])));
            // Skips the two digits; the loop's own increment steps past the "%".
            index += 2;
        } else {
            decoded.push_back(component[index]);
        }
    }
    return decoded;
}

bool isMirelPackageURL(std::string_view url) {
    const auto component = fileURLLastComponent(url);
    if (!component) {
        return false;
    }
    // Only the text after the last dot counts, in any letter case: "Scene.v2.MIREL" is accepted
    // and "Scene.mirel.zip" is not.
    const auto dot = component->rfind('.');
    // A name that is only an extension (".mirel") names no package.
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string extension = component->substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == kPackageExtension;
}

}  // namespace

// The failure is built on the first call, once even if threads race, and the reference stays valid
// until static objects are destroyed at exit.
const ProjectOperationFailure& cancelledFailure() {
    static const ProjectOperationFailure failure(Code::cancelled,
                                                 "The project operation was cancelled.", true, true,
                                                 std::nullopt, "Retry the operation when ready.");
    return failure;
}

void validateRequestID(std::string_view requestID) {
    if (requestID.empty()) {
        throwInvalidRequestID();
    }
    // Letters of any script are allowed here, so the length is counted in grapheme clusters and
    // may be smaller than the byte count, unlike in validateProjectID.
    if (!support::consistsOfAlphanumericsOr(requestID, "-_.") ||
        support::graphemeClusterCount(requestID) > kMaximumRequestIDCharacters ||
        requestID.find("..") != std::string_view::npos) {
        throwInvalidRequestID();
    }
}

// The limit includes the prefix: "project_" alone is 8 bytes and fails, "project_a" passes, and at
// most 172 characters may follow the prefix.
void validateProjectID(std::string_view projectID) {
    // Every accepted character is one ASCII byte, so the byte length is the character count.
    if (!projectID.starts_with(kProjectIDPrefix) || projectID.size() <= kProjectIDPrefix.size() ||
        projectID.size() > kMaximumProjectIDCharacters ||
        projectID.find("..") != std::string_view::npos ||
        !std::all_of(projectID.begin(), projectID.end(), isProjectIDCharacter)) {
        throwInvalidProjectID();
    }
}

void validateExpectedRevision(std::int64_t expectedRevision) {
    checkRevision(expectedRevision);
}

std::string validatedName(std::string_view name) {
    // Ill-formed UTF-8 is left untrimmed and then refused as containing a control character.
    std::string trimmed = support::trimmingWhitespaceAndNewlines(name);
    // The limits apply to the trimmed text, so surrounding blanks do not count towards them.
    if (!support::isBoundedText(trimmed, kMaximumProjectNameCharacters, kMaximumProjectNameBytes)) {
        throwInvalidName();
    }
    return trimmed;
}

void validateCanvas(const SceneDocument::Canvas& canvas) {
    try {
        // Only the throw matters, so the returned value is dropped. Exceptions other than
        // SceneDomainFailure pass through unconverted.
        SceneCanvasValidator::validated(canvas);
    } catch (const SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    }
}

OpenLibraryProjectRequest validated(const OpenLibraryProjectRequest& request) {
    validateProjectID(request.projectID);
    // The revision is optional for opening; a request without one passes unchecked.
    if (request.expectedRevision) {
        checkRevision(*request.expectedRevision);
    }
    return request;
}

MoveProjectToTrashRequest validated(const MoveProjectToTrashRequest& request) {
    validateProjectID(request.projectID);
    checkRevision(request.expectedRevision);
    validateRequestID(request.requestID);
    return request;
}

ImportMirelProjectCopyRequest validated(const ImportMirelProjectCopyRequest& request) {
    if (!isMirelPackageURL(request.sourceURL)) {
        throwUnsupportedSource();
    }
    validateRequestID(request.requestID);
    // The caller's request is const, so the trimmed name goes into a copy. An absent name stays
    // absent, and no default is filled in.
    ImportMirelProjectCopyRequest normalized = request;
    if (request.requestedName) {
        normalized.requestedName = validatedName(*request.requestedName);
    }
    return normalized;
}

}  // namespace mirel::scene::ProjectRequestValidator
