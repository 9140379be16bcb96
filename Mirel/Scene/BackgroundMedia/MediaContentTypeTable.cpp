/*
 * Answers content type questions from a fixed table in the program, without touching the file
 * system. Lookups by identifier go through findType and are exact, while lookups by extension scan
 * the rows in order and ignore ASCII case. Since the table is constant and the methods keep no
 * state, the row order and the order of extensions within a row are what decide between several
 * candidates.
 */
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"

#include <array>

namespace mirel::scene {

namespace {

struct ContentType {
    std::string_view identifier;
    std::optional<MediaContentFamily> family;  // none for a type that is neither
    // Lower-case extensions, the preferred one first; none for an abstract type.
    std::array<std::string_view, 3> extensions{};
};

// The size must equal the number of rows. A larger one would add a blank row whose empty
// identifier findType("") would match; a smaller one does not compile.
constexpr std::array<ContentType, 21> kContentTypes{{
    {"public.image", MediaContentFamily::image, {}},
    {"public.jpeg", MediaContentFamily::image, {"jpeg", "jpg", "jpe"}},
    {"public.png", MediaContentFamily::image, {"png"}},
    {"public.heic", MediaContentFamily::image, {"heic"}},
    {"public.heif", MediaContentFamily::image, {"heif"}},
    {"public.tiff", MediaContentFamily::image, {"tiff", "tif"}},
    {"org.webmproject.webp", MediaContentFamily::image, {"webp"}},
    {"com.compuserve.gif", MediaContentFamily::image, {"gif"}},
    {"com.microsoft.bmp", MediaContentFamily::image, {"bmp"}},
    {"public.avif", MediaContentFamily::image, {"avif"}},
    {"public.movie", MediaContentFamily::movie, {}},
    {"com.apple.quicktime-movie", MediaContentFamily::movie, {"mov", "qt"}},
    {"public.mpeg-4", MediaContentFamily::movie, {"mp4"}},
    {"com.apple.m4v-video", MediaContentFamily::movie, {"m4v"}},
    {"public.avi", MediaContentFamily::movie, {"avi"}},
    {"org.webmproject.webm", MediaContentFamily::movie, {"webm"}},
    {"org.matroska.mkv", MediaContentFamily::movie, {"mkv"}},
    {"public.data", std::nullopt, {}},
    {"public.plain-text", std::nullopt, {"txt", "text"}},
    {"public.json", std::nullopt, {"json"}},
    {"com.adobe.pdf", std::nullopt, {"pdf"}},
}};

// The pointer refers into the constant table, so it stays valid for the whole run and must not be
// freed.
const ContentType* findType(std::string_view identifier) {
    for (const ContentType& type : kContentTypes) {
        if (type.identifier == identifier) {
            return &type;
        }
    }
    return nullptr;
}

// Only text is folded, so lowerCase must already be lower case: "JPG" matches "jpg", but a table
// entry "JPG" would match nothing. Bytes outside A to Z are compared as they are.
bool equalsIgnoringASCIICase(std::string_view lowerCase, std::string_view text) {
    if (lowerCase.size() != text.size()) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerCase[index]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool MediaContentTypeTable::isKnownType(std::string_view typeIdentifier) const {
    return findType(typeIdentifier) != nullptr;
}

// The table records nothing about individual files, so the answer is none whatever the path.
std::optional<std::string> MediaContentTypeTable::reportedContentType(
    const std::filesystem::path&) const {
    return std::nullopt;
}

std::optional<std::string> MediaContentTypeTable::typeForFilenameExtension(
    std::string_view extension) const {
    for (const ContentType& type : kContentTypes) {
        for (std::string_view candidate : type.extensions) {
            // Unused extension slots are empty views. Without the first test, an empty extension
            // would match the blank first slot of public.image and be reported as an image.
            // Extensions come without the dot: ".png" finds nothing.
            if (!candidate.empty() && equalsIgnoringASCIICase(candidate, extension)) {
                return std::string(type.identifier);
            }
        }
    }
    return std::nullopt;
}

bool MediaContentTypeTable::conforms(std::string_view typeIdentifier,
                                     MediaContentFamily family) const {
    const ContentType* type = findType(typeIdentifier);
    // A row without a family equals neither value, so public.json is neither image nor movie, and
    // an unknown identifier also gives false.
    return type != nullptr && type->family == family;
}

std::optional<std::string> MediaContentTypeTable::preferredFilenameExtension(
    std::string_view typeIdentifier) const {
    const ContentType* type = findType(typeIdentifier);
    // Abstract types such as public.movie have a blank first slot and so give none, like unknown
    // ones. For public.jpeg the result is "jpeg", even if the file was named with "jpg".
    if (type == nullptr || type->extensions.front().empty()) {
        return std::nullopt;
    }
    return std::string(type->extensions.front());
}

}  // namespace mirel::scene
