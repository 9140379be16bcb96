/*
 * Passes a descriptor between owners so that one object at a time is responsible for closing it;
 * -1 marks an object that owns nothing.
 */
#include "Mirel/Support/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace mirel::support {

FileDescriptor::~FileDescriptor() {
    reset();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset(std::exchange(other.descriptor_, -1));
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    return std::exchange(descriptor_, -1);
}

void FileDescriptor::reset(int descriptor) noexcept {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = descriptor;
}

int FileDescriptor::closeChecked() noexcept {
    if (descriptor_ < 0) {
        return 0;
    }
    // The member becomes -1 before close runs, so the destructor cannot close the same number
    // again after the system has handed it to another open.
    const int result = ::close(std::exchange(descriptor_, -1));
    return result == 0 ? 0 : errno;
}

}  // namespace mirel::support
