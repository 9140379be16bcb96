#pragma once

#include <filesystem>
#include <string_view>

#include "Mirel/Support/FileOperationStep.h"

// Small helpers shared by this library's file operations.
namespace mirel::support::detail {

// Throws FileOperationFailure when a fault is injected for `step`.
void throwIfFaultInjected(FileOperationStep step, const std::filesystem::path& path);

// Writes every byte, retrying short and interrupted writes. Returns 0 or the errno.
int writeAll(int descriptor, std::string_view bytes) noexcept;

// fsync retried while interrupted. Returns 0 or the errno.
int fsyncRetrying(int descriptor) noexcept;

}  // namespace mirel::support::detail
