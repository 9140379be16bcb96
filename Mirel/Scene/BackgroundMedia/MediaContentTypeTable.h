#pragma once

#include "Mirel/Scene/BackgroundMedia/MediaContentTypeResolving.h"

namespace mirel::scene {

// A fixed table of the image and movie types the media importers accept, with their file-name
// extensions. Linux file systems record no content type, so a file's type is its extension's.
class MediaContentTypeTable final : public MediaContentTypeResolving {
public:
    bool isKnownType(std::string_view typeIdentifier) const override;
    std::optional<std::string> reportedContentType(
        const std::filesystem::path& file) const override;
    std::optional<std::string> typeForFilenameExtension(std::string_view extension) const override;
    bool conforms(std::string_view typeIdentifier, MediaContentFamily family) const override;
    // The extension files of the type are written with ("jpeg" for "public.jpeg").
    std::optional<std::string> preferredFilenameExtension(std::string_view typeIdentifier) const;
};

}  // namespace mirel::scene
