#pragma once

#include <string_view>

namespace mirel::support {

// The named steps of the file operations in this library. Each names one kind of system call
// (or one short sequence of them) so that a failure can be reported, and injected, by step.
enum class FileOperationStep {
    open,             // opening or creating a file or folder descriptor
    read,             // reading file contents
    write,            // writing file contents
    fsync,            // flushing a file to stable storage
    close,            // closing a written file (which can report a deferred write error)
    rename,           // renaming an entry into place
    fsyncDirectory,   // flushing a folder so that its entries are durable
    createDirectory,  // creating a folder
    setPermissions,   // changing a file's or folder's mode
    remove,           // removing an entry
    lock,             // taking an advisory lock
    inspect,          // examining an entry (stat) and checking its kind and owner
};

inline constexpr int kFileOperationStepCount = 12;

std::string_view toString(FileOperationStep step);

}  // namespace mirel::support
