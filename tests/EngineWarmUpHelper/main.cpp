// The engine tests' warm-up helper: the renderer's own helper, or with
// MIREL_TEST_HELPER_STALLS=<file> one that, when it is the first to make that file, never
// finishes starting (a helper on a loaded machine), or with MIREL_TEST_HELPER_CRASHES set one
// that starts and then dies on its first rehearsal (those not stalling, when both are set).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"

int main(int argc, char* argv[]) {
    if (const char* stalls = std::getenv("MIREL_TEST_HELPER_STALLS"); stalls != nullptr) {
        const int claimed = ::open(stalls, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (claimed >= 0) {
            // Waits to be stopped, and ends with a test process that is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) {
                ::pause();
            }
        }
    }
    if (std::getenv("MIREL_TEST_HELPER_CRASHES") != nullptr) {
        return mirel::engine::serveWarmUpRehearsalsFrom(
            0, [] { return true; },
            [](const mirel::engine::WarmUpFrame&) -> bool { std::_Exit(70); });
    }
    return mirel::engine::runWarmUpHelper(argc, argv);
}
