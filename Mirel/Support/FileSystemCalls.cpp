#include "Mirel/Support/FileSystemCalls.h"

#include <unistd.h>

#include <cerrno>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::support::detail {

void throwIfFaultInjected(FileOperationStep step, const std::filesystem::path& path) {
    if (const int injected = FileOperationFaultInjector::consult(step)) {
        throw FileOperationFailure(step, path, injected);
    }
}

int writeAll(int descriptor, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return 0;
}

int writeAllAt(int descriptor, std::string_view bytes, off_t offset) noexcept {
    while (!bytes.empty()) {
        const ssize_t count = ::pwrite(descriptor, bytes.data(), bytes.size(), offset);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
    }
    return 0;
}

int fsyncRetrying(int descriptor) noexcept {
    for (;;) {
        if (::fsync(descriptor) == 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

}  // namespace mirel::support::detail
