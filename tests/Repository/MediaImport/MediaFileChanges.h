#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::repository::testing {

// Changes the last byte of a file in place, keeping its size, once the file's last change is a
// clock tick old (file systems without fine-grained timestamps give every change within one tick
// the same time). Returns false when the file cannot be changed.
inline bool changeLastByteInPlace(const std::filesystem::path& file) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const off_t last = ::lseek(descriptor, 0, SEEK_END) - 1;
    char byte = 0;
    bool changed = last >= 0 && ::pread(descriptor, &byte, 1, last) == 1;
    byte = static_cast<char>(byte ^ 0x5A);
    changed = changed && ::pwrite(descriptor, &byte, 1, last) == 1;
    ::close(descriptor);
    return changed;
}

// Every file operation fails from now on, as if the disk went away or the process stopped.
inline void loseTheDisk() {
    using support::FileOperationStep;
    for (FileOperationStep step :
         {FileOperationStep::open, FileOperationStep::read, FileOperationStep::write,
          FileOperationStep::fsync, FileOperationStep::rename, FileOperationStep::fsyncDirectory,
          FileOperationStep::createDirectory, FileOperationStep::remove}) {
        support::FileOperationFaultInjector::failAlwaysFrom(step);
    }
}

}  // namespace mirel::repository::testing
