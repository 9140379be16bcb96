#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "Mirel/Support/FileOperationStep.h"

namespace mirel::support {

// A file operation that failed at one step, with the path involved and the system's errno.
class FileOperationFailure : public std::exception {
public:
    FileOperationFailure(FileOperationStep step, std::filesystem::path path, int errorNumber,
                         std::string detail = {});

    FileOperationStep step() const noexcept { return step_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    int errorNumber() const noexcept { return errorNumber_; }
    // "fsync failed for /a/b.json: Input/output error" (with the detail, when given, before the
    // system's text).
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    FileOperationStep step_;
    std::filesystem::path path_;
    int errorNumber_;
    std::string message_;
};

}  // namespace mirel::support
