#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace mirel::repository {

class MediaFileWriteProgress;

// What the header of an image file says, before any pixels are decoded.
struct MediaImageProperties {
    int pixelWidth = 0;
    int pixelHeight = 0;
    // The orientation tag names one of the rotated orientations (5 to 8), so the picture is
    // shown with width and height swapped.
    bool isQuarterTurned = false;
};

// Reads image files of the accepted still-image types with Qt's image readers. The reader is
// chosen from the file-name extension and never guessed from the content; the file is opened
// without following a symbolic link and must be a regular file. Failures throw
// MediaDecodingFailure; a requested stop throws support::OperationCancelled.
namespace MediaImageFileReader {

// The Qt image format that reads a content type ("jpeg" for "public.jpeg"), if accepted.
std::optional<std::string> formatForContentType(std::string_view contentTypeIdentifier);

// With `progress`, the file is read while another thread still writes it: reads wait for the
// bytes they need and fail once that writer fails.
MediaImageProperties readProperties(const std::filesystem::path& file,
                                    const MediaFileWriteProgress* progress = nullptr);

// Decodes the first image with its orientation applied, scaled to at most `maximumSide` pixels
// on its longer side.
void decodeThumbnail(const std::filesystem::path& file, int maximumSide, std::stop_token stop = {},
                     const MediaFileWriteProgress* progress = nullptr);

}  // namespace MediaImageFileReader

}  // namespace mirel::repository
