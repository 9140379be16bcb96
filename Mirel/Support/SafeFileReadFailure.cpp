/*
 * Turns the reason for a refused or failed read into text, both as a bare identifier and as a full
 * message that the exception builds once, when it is constructed.
 */
#include "Mirel/Support/SafeFileReadFailure.h"

#include <cstring>

namespace mirel::support {

// The switch has no default label, so compilers can warn about an enumerator without a case. The
// final return serves values outside the enumeration.
std::string_view toString(SafeFileReadFailureReason reason) {
    switch (reason) {
        case SafeFileReadFailureReason::notFound:
            return "notFound";
        case SafeFileReadFailureReason::notRegularFile:
            return "notRegularFile";
        case SafeFileReadFailureReason::symbolicLink:
            return "symbolicLink";
        case SafeFileReadFailureReason::outsideRoot:
            return "outsideRoot";
        case SafeFileReadFailureReason::tooLarge:
            return "tooLarge";
        case SafeFileReadFailureReason::unreadable:
            return "unreadable";
    }
    return "unknown";
}

namespace {

// These phrases follow a path to form a sentence, so each must start with a verb.
std::string describe(SafeFileReadFailureReason reason) {
    switch (reason) {
        case SafeFileReadFailureReason::notFound:
            return "does not exist";
        case SafeFileReadFailureReason::notRegularFile:
            return "is not a regular file";
        case SafeFileReadFailureReason::symbolicLink:
            return "is a symbolic link";
        case SafeFileReadFailureReason::outsideRoot:
            return "lies outside the expected folder";
        case SafeFileReadFailureReason::tooLarge:
            return "is larger than allowed";
        case SafeFileReadFailureReason::unreadable:
            return "cannot be read";
    }
    return "cannot be read";
}

}  // namespace

SafeFileReadFailure::SafeFileReadFailure(SafeFileReadFailureReason reason,
                                         std::filesystem::path path, int errorNumber)
    : reason_(reason), path_(std::move(path)), errorNumber_(errorNumber) {
    // Uses path_ because the parameter has been moved from. A missing file with ENOENT reads
    // "/data/a.txt does not exist (No such file or directory)"; without an errno the brackets are
    // left out.
    message_ = path_.string() + " " + describe(reason_);
    if (errorNumber_ != 0) {
        message_ += std::string(" (") + std::strerror(errorNumber_) + ")";
    }
}

}  // namespace mirel::support
