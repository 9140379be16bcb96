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
}  // namespace DashboardAvatarPreparer

}  // namespace mirel::account
