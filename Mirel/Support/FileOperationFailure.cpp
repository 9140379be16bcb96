/*
 * Puts the message together once, in the constructor, so that what() and message() only hand back
 * stored text.
 */
#include "Mirel/Support/FileOperationFailure.h"

#include <cstring>

namespace mirel::support {

FileOperationFailure::FileOperationFailure(FileOperationStep step, std::filesystem::path path,
                                           int errorNumber, std::string detail)
    : step_(step), path_(std::move(path)), errorNumber_(errorNumber) {
    // Reads path_ and not `path`, which the initializer list has already moved from.
    message_ = std::string(toString(step_)) + " failed for " + path_.string() + ": ";
    if (!detail.empty()) {
        message_ += detail + " (" + std::strerror(errorNumber_) + ")";
    } else {
        message_ += std::strerror(errorNumber_);
    }
}

}  // namespace mirel::support
