// The engine tests' warm-up helper: the renderer's own helper, or with
// MIREL_TEST_HELPER_CRASHES set one that starts and then dies on its first rehearsal.
#include <cstdlib>

#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"

int main(int argc, char* argv[]) {
    if (std::getenv("MIREL_TEST_HELPER_CRASHES") != nullptr) {
        return mirel::engine::serveWarmUpRehearsalsFrom(
            0, [] { return true; },
            [](const mirel::engine::WarmUpFrame&) -> bool { std::_Exit(70); });
    }
    return mirel::engine::runWarmUpHelper(argc, argv);
}
