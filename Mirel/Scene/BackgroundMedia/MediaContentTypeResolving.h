#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::scene {

// The two families of content the media files of a project may hold.
enum class MediaContentFamily { image, movie };

// The type registry the media file checks consult: which uniform type identifiers exist, what
// type a file has, and whether a type is an image or a movie.
class MediaContentTypeResolving {
public:
    virtual ~MediaContentTypeResolving() = default;

    // Whether the registry knows the type identifier (e.g. "public.jpeg").
    virtual bool isKnownType(std::string_view typeIdentifier) const = 0;
    // The content type the file system records for the file, when it records one.
    virtual std::optional<std::string> reportedContentType(
        const std::filesystem::path& file) const = 0;
    // The data type a file-name extension names (matched without regard to ASCII case).
    virtual std::optional<std::string> typeForFilenameExtension(
        std::string_view extension) const = 0;
    // Whether a known type is of the family (the abstract image and movie types included).
    virtual bool conforms(std::string_view typeIdentifier, MediaContentFamily family) const = 0;
};

}  // namespace mirel::scene
