#pragma once

#include <QImage>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Mirel/SupportChat/Service/SupportChatRecords.h"

class QMimeData;

namespace mirel::supportchat {

// The local preview of an image the user attached or sent (at most 640 pixels on its longer side).
struct DashboardSupportImagePreview {
    QImage image;
    friend bool operator==(const DashboardSupportImagePreview& lhs,
                           const DashboardSupportImagePreview& rhs) {
        return lhs.image.cacheKey() == rhs.image.cacheKey() || lhs.image == rhs.image;
    }
};

// The image attached to the composer: the bytes the user supplied, unchanged, with a safe name.
struct DashboardSupportDraftImage {
    std::string id;  // lower-case UUID
    SupportImageUpload upload;
    DashboardSupportImagePreview preview;
    friend bool operator==(const DashboardSupportDraftImage&,
                           const DashboardSupportDraftImage&) = default;
};

// Why an image cannot be attached; `textKey` names its sentence in the string tables.
class DashboardSupportImagePreparationError : public std::exception {
public:
    enum class Case { unreadable, tooLarge, unsupportedFormat, damaged, excessiveDimensions };
    explicit DashboardSupportImagePreparationError(Case value) : value(value) {}
    Case value;
    std::string_view textKey() const;
    const char* what() const noexcept override;
};

// What the clipboard offers for an image paste.
struct DashboardSupportImagePastePayload {
    struct File {
        std::filesystem::path path;
    };
    struct Encoded {
        std::string data;
        std::string fileName;
    };
    struct TIFF {
        std::string data;
    };
    struct UnsupportedFile {};
    std::variant<File, Encoded, TIFF, UnsupportedFile> value;

    // The payload of `mimeData` (the clipboard's on the main thread), or none.
    static std::optional<DashboardSupportImagePastePayload> from(const QMimeData* mimeData);
};

// Reads an image with a bound, identifies it by its leading bytes, checks its size and pixel
// dimensions from the header before decoding, names it safely and makes a small upright preview.
// Stateless; every function may run on any thread and throws
// DashboardSupportImagePreparationError.
namespace DashboardSupportImagePreparer {
inline constexpr std::size_t kMaximumFileRead = kSupportImageByteLimit + 1;
inline constexpr std::size_t kMaximumTIFFBytes = 52'428'800;
inline constexpr int kMaximumSide = 16'384;
inline constexpr std::int64_t kMaximumPixels = 64'000'000;
inline constexpr int kPreviewSide = 640;

std::string readBoundedFile(const std::filesystem::path& path);
std::string detectedContentType(std::string_view bytes);
std::string safeFileName(std::string_view proposed, std::string_view contentType);
DashboardSupportDraftImage prepare(const std::string& data, std::string_view fileName);
DashboardSupportDraftImage prepareFile(const std::filesystem::path& path);
DashboardSupportDraftImage prepareClipboardTIFF(const std::string& data);
// The preview of a file that prepares as a valid support image; none otherwise. Never throws.
std::optional<QImage> dragPreview(const std::filesystem::path& path);
}  // namespace DashboardSupportImagePreparer

// Whether a file is an image by its content type (its contents, then its name's extension).
bool isSupportImageFile(const std::filesystem::path& path);

}  // namespace mirel::supportchat
