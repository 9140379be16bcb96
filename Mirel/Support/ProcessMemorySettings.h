#pragma once

namespace mirel::support {

// Fixes the heap's threshold for mapping allocations on their own at 1 MiB, before anything large
// is allocated. By default glibc raises that threshold to the size of each mapped block freed, up
// to 32 MiB, after which video frames and decoded pictures (a 4K frame is 33 MB) come from the
// per-thread heaps and stay with them once freed: playing a 4K video then holds about 190 MB more
// than it uses. With the threshold fixed, such blocks go back to the system when freed. It is
// below the canvas's per-frame buffers too (the read-back picture and its converted copy, 1.8 MB
// each at the usual window size): made and freed on every frame among smaller blocks, they left
// the render threads' heaps holding freed pages while a video played. The application calls this
// first in main; the benchmarks that claim its figures do too.
void applyProcessMemorySettings() noexcept;

}  // namespace mirel::support
