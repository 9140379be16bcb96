/*
 * Turns the errno value of a failed file operation into a localized sentence; numbers that mean
 * the same to the user share one text.
 */
#include "Mirel/App/Windows/StartupFailureReason.h"

#include <cerrno>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::app {

QString startupFailureReason(const support::FileOperationFailure& failure) {
    switch (failure.errorNumber()) {
        case EACCES:
        case EPERM:
            return widgets::localized("app.startup.reason.permissionDenied");
        case EROFS:
            return widgets::localized("app.startup.reason.readOnly");
        // A used-up disk quota reads like a full disk, as both leave no room to write.
        case ENOSPC:
        case EDQUOT:
            return widgets::localized("app.startup.reason.noSpace");
        case ENOENT:
            return widgets::localized("app.startup.reason.missing");
        case ENOTDIR:
        case EEXIST:
        case EISDIR:
            return widgets::localized("app.startup.reason.notAFolder");
        case ELOOP:
            return widgets::localized("app.startup.reason.symbolicLink");
        case EIO:
            return widgets::localized("app.startup.reason.inputOutput");
        default:
            // The number itself goes into the text, so a failure without a sentence of its own can
            // still be told apart: error 39 passes "39" as code.
            return widgets::localized("app.startup.reason.other",
                                      {{"code", QString::number(failure.errorNumber())}});
    }
}

}  // namespace mirel::app
