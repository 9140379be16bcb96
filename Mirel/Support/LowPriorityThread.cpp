#include "Mirel/Support/LowPriorityThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

namespace mirel::support {

void runAtLowPriority(const std::function<void()>& work) {
    // On Linux the nice value belongs to each thread, named by its thread id; getpriority may
    // return -1 as a value, so errno tells a failure.
    errno = 0;
    const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const int lowered = std::min(errno == 0 ? callerNice + kLowerPriorityBy : kLowerPriorityBy, 19);
    std::exception_ptr failure;
    std::thread thread([&] {
        // Without the lower priority the work still runs, as it would on a worker.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), lowered);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    thread.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace mirel::support
