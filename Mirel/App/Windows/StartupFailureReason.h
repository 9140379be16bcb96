#pragma once

#include <QString>

namespace mirel::support {
class FileOperationFailure;
}

namespace mirel::app {

// Why a folder the application needs cannot be used, in the interface language: the system's
// error number read as one of a few plain reasons, never the system's English text.
QString startupFailureReason(const support::FileOperationFailure& failure);

}  // namespace mirel::app
