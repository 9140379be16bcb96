#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirel::support {

enum class SafeFileReadFailureReason {
    notFound,        // the file or one of its folders does not exist
    notRegularFile,  // a folder, FIFO, socket or device where a regular file was expected
    symbolicLink,    // a symbolic link at the file or at a folder between the root and the file
    outsideRoot,     // the path does not lie inside the root
    tooLarge,        // more bytes than the caller's limit
    unreadable,      // permission or input/output errors
};

std::string_view toString(SafeFileReadFailureReason reason);

// A refused or failed safe read; callers map the reason to their own messages.
class SafeFileReadFailure : public std::exception {
public:
    using Reason = SafeFileReadFailureReason;

    SafeFileReadFailure(SafeFileReadFailureReason reason, std::filesystem::path path,
                        int errorNumber = 0);

    SafeFileReadFailureReason reason() const noexcept { return reason_; }
    // The path at which the problem was found (the file, or the folder that failed).
    const std::filesystem::path& path() const noexcept { return path_; }
    // The errno behind the failure, or 0 when a check (not a system call) refused the file.
    int errorNumber() const noexcept { return errorNumber_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    SafeFileReadFailureReason reason_;
    std::filesystem::path path_;
    int errorNumber_;
    std::string message_;
};

}  // namespace mirel::support
