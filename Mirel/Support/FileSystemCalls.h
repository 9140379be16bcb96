#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "Mirel/Support/FileOperationStep.h"

// Small helpers shared by this library's file operations.
namespace mirel::support::detail {

// Throws FileOperationFailure when a fault is injected for `step`.
void throwIfFaultInjected(FileOperationStep step, const std::filesystem::path& path);

// Writes every byte, retrying short and interrupted writes. Returns 0 or the errno.
int writeAll(int descriptor, std::string_view bytes) noexcept;

// The same at `offset`, leaving the file position as it is.
int writeAllAt(int descriptor, std::string_view bytes, off_t offset) noexcept;

// fsync retried while interrupted. Returns 0 or the errno.
int fsyncRetrying(int descriptor) noexcept;

}  // namespace mirel::support::detail
