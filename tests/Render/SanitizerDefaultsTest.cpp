#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// glibc's argument to __tls_get_addr: a module's TLS id and an offset into its block.
struct TLSIndex {
    unsigned long module;
    unsigned long offset;
};
extern "C" void* __tls_get_addr(TLSIndex* index);

constexpr std::uintptr_t kPage = 4096;

// On a new thread, steers the allocator so that the thread's block of `library`'s thread-locals
// (allocated on its first use) starts 16 bytes past a page boundary; answers whether it did.
bool placeThreadLocalsAfterPageStart(void* library, std::size_t blockSize) {
    std::size_t modid = 0;
    if (dlinfo(library, RTLD_DI_TLS_MODID, &modid) != 0 || modid == 0) {
        return false;
    }
    std::vector<void*> steering;
    auto* previous = static_cast<char*>(std::malloc(blockSize));
    steering.push_back(previous);
    for (int step = 0; step < 4096; ++step) {
        auto* next = static_cast<char*>(std::malloc(blockSize));
        steering.push_back(next);
        const std::intptr_t stride = next - previous;
        previous = next;
        if (reinterpret_cast<std::uintptr_t>(next + stride) % kPage == 16) {
            break;
        }
    }
    TLSIndex index{modid, 0};
    const auto block = reinterpret_cast<std::uintptr_t>(__tls_get_addr(&index));
    for (void* pointer : steering) {
        std::free(pointer);
    }
    return block % kPage == 16;
}

// The exit-time leak check scans every live thread; a thread whose block of a loaded library's
// thread-locals starts 16 bytes past a page boundary once made the check's tracer read the
// allocator's chunk header as that block's bounds and die scanning them.
TEST(SanitizerDefaultsTest, LeakCheckSurvivesThreadLocalsPlacedAfterAPageStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A library the executable does not link, with a small block of thread-locals.
            void* library = dlopen("libelf.so.1", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) {
                std::fputs("libelf.so.1 cannot be loaded\n", stderr);
                std::_Exit(3);
            }
            bool placed = false;
            for (int attempt = 0; attempt < 32 && !placed; ++attempt) {
                std::thread([&] {
                    if (placeThreadLocalsAfterPageStart(library, 4)) {
                        placed = true;
                        __lsan_do_recoverable_leak_check();
                    }
                }).join();
            }
            if (!placed) {
                std::fputs("no thread's block could be placed after a page start\n", stderr);
                std::_Exit(4);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
