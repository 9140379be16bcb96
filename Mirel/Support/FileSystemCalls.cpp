/*
 * Repeats raw write and fsync calls until they finish or fail for good, and reports the errno as a
 * return value instead of throwing. The two write functions share one loop and differ only in the
 * system call they hand to it. Injected faults take a separate route, as an exception, and the
 * write and fsync helpers do not consult the injector themselves.
 */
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

namespace {

// Calls `write(data, size, written)` until every byte is written, retrying short and interrupted
// writes; `written` counts the bytes already written. Returns 0 or the errno.
template <typename Write>
int writeEveryByte(std::string_view bytes, const Write& write) noexcept {
    off_t written = 0;
    while (!bytes.empty()) {
        const ssize_t count = write(bytes.data(), bytes.size(), written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // No progress on a non-empty request would loop for ever, and errno is not set in this
        // case, so EIO stands in.
        if (count == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
        written += count;
    }
    return 0;
}

}  // namespace

int writeAll(int descriptor, std::string_view bytes) noexcept {
    return writeEveryByte(bytes, [descriptor](const char* data, std::size_t size, off_t) {
        return ::write(descriptor, data, size);
    });
}

int writeAllAt(int descriptor, std::string_view bytes, off_t offset) noexcept {
    return writeEveryByte(bytes,
                          [descriptor, offset](const char* data, std::size_t size, off_t written) {
                              // pwrite does not move the file position, so the target is worked
                              // out anew: after 30 of 50 bytes at offset 100, the remaining 20 go
                              // to 130.
                              return ::pwrite(descriptor, data, size, offset + written);
                          });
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
