#pragma once

#include <cerrno>

#include "Mirel/Support/FileOperationStep.h"

namespace mirel::support {

// The one seam through which tests make a file operation fail at a named step.
//
// Every file operation of this library asks `consult(step)` immediately before the system call
// of that step; a non-zero answer makes the operation behave exactly as if the call had failed
// with that errno (clean-up included). Where each step is consulted:
//   writeFileAtomically / StagedFileReplacement, in this order: open (the folder), open (the
//       temporary file), write (once for the whole content, also when it is empty),
//       setPermissions, fsync, close, then on commit rename and fsyncDirectory (once each).
//   renameNoReplace: rename (once).   fsyncDirectory(): open (once), fsyncDirectory (once).
//   readFileSafely / statFileSafely: open (once per path component opened, root first), read
//       (once per call of readFileSafely, for the whole content).
//   sha256HexOfFile: open (once), read (once per block of 1 MiB, and once more for the final
//       read that finds the end of the file).
//   FileLock: open (once), lock (once per attempt; a blocking wait attempts repeatedly).
//   preparePrivateDirectory: createDirectory (once per folder created), open (once),
//       setPermissions (once, only when the mode needs tightening).
//
// Counting: `failAt(step, afterCount)` lets the next `afterCount` consultations of that step
// pass and fails the one after, once: failAt(fsync, 2) fails the 3rd fsync from now. Each step
// has its own countdown; arming a step replaces its previous arming. `failAlwaysFrom` keeps
// failing every consultation from that point on until cleared. The seam is process-wide and
// thread-safe; while nothing is armed a consultation costs one atomic load and one relaxed
// increment.
class FileOperationFaultInjector {
public:
    static void failAt(FileOperationStep step, int afterCount = 0, int errnoValue = EIO);
    static void failAlwaysFrom(FileOperationStep step, int afterCount = 0, int errnoValue = EIO);
    static void clear();
    static void clear(FileOperationStep step);

    // True while an arming of `step` has not fired yet (or fires repeatedly).
    static bool isArmed(FileOperationStep step);

    // How many times `step` was consulted since the process started or `resetCounts()`.
    static long long consultationCount(FileOperationStep step);
    static void resetCounts();

    // Called by file operations before the system call of `step`: 0 to go ahead, otherwise the
    // errno the operation must fail with. Code outside this library that performs its own file
    // steps calls it too, so that the same faults reach it.
    static int consult(FileOperationStep step) noexcept;
};

// Arms one step for the lifetime of the object and clears that step on destruction.
class ScopedFileOperationFault {
public:
    explicit ScopedFileOperationFault(FileOperationStep step, int afterCount = 0,
                                      int errnoValue = EIO);
    ~ScopedFileOperationFault();
    ScopedFileOperationFault(const ScopedFileOperationFault&) = delete;
    ScopedFileOperationFault& operator=(const ScopedFileOperationFault&) = delete;

private:
    FileOperationStep step_;
};

}  // namespace mirel::support
