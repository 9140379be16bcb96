#pragma once

namespace mirel::support {

// Fixes the heap's threshold for mapping allocations on their own at 4 MiB, before anything large
// is allocated. By default glibc raises that threshold to the size of each mapped block freed, up
// to 32 MiB, after which video frames and decoded pictures (a 4K frame is 33 MB) come from the
// per-thread heaps and stay with them once freed: playing a 4K video then holds about 190 MB more
// than it uses. With the threshold fixed, such blocks go back to the system when freed. The
// application calls this first in main; the benchmarks that claim its figures do too.
void applyProcessMemorySettings() noexcept;

}  // namespace mirel::support
