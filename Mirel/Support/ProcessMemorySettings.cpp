#include "Mirel/Support/ProcessMemorySettings.h"

#include <malloc.h>

namespace mirel::support {

void applyProcessMemorySettings() noexcept {
    // Setting the threshold also turns off glibc's adjustment of it (and of the trim threshold).
    constexpr int kMappedAllocationBytes = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedAllocationBytes);
}

}  // namespace mirel::support
