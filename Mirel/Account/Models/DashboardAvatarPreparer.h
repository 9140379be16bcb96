#pragma once

#include <QImage>

#include <exception>
#include <filesystem>

#include "Mirel/Account/Service/AccountRecords.h"

namespace mirel::account {

// A picked avatar as the profile update sends it (a 512 x 512 JPEG) and as the editor shows it.
struct DashboardPreparedAvatar {
    QImage preview;
    AccountAvatarUpload upload;
};

class DashboardAvatarPreparationError : public std::exception {
public:
    enum class Kind {
        unreadable,
        tooLarge,
        unsupportedFormat,
        damaged,
        invalidDimensions,
        encodeFailed
    };
    explicit DashboardAvatarPreparationError(Kind kind);
    Kind kind;
    // The fixed Chinese sentence of the kind.
    const char* what() const noexcept override;
};

// Turns a picked PNG or JPEG file (at most 5 MiB, sides 128-4096, at most 16 million pixels)
// into a centred square drawn on white at 512 x 512 and encoded as JPEG. Stateless; reads and
// decodes on the calling thread.
namespace DashboardAvatarPreparer {
inline constexpr std::int64_t kMaximumFileBytes = 5242880;
DashboardPreparedAvatar prepare(const std::filesystem::path& file);  // throws the error above

// The largest side of a downloaded avatar as the model keeps it: the views draw it at most a
// few dozen points across.
inline constexpr int kMaximumDownloadedSide = 512;
// Decodes a downloaded avatar (any format Qt reads), scaled down while decoding so that its
// largest side is at most kMaximumDownloadedSide; a picture past Qt's image allocation limit
// still decodes where the format can decode at a reduced size (JPEG). Null when the bytes are
// no picture. Blocking: call it on a worker.
QImage decodeDownloaded(const std::string& bytes);
}  // namespace DashboardAvatarPreparer

}  // namespace mirel::account
