// The graphics driver's threads end before the process does.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"

namespace mirel::engine {
namespace {

int threadCount() {
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(tasks);
    }
    return count;
}

// Registered before the first renderer opens the display, so it runs after the display's own
// exit handler: the process leaves with its thread count as the status.
void exitWithThreadCount() {
    ::_exit(threadCount());
}

// Opens the display by rendering one frame, then exits normally.
[[noreturn]] void renderOnceThenExit() {
    std::atexit(exitWithThreadCount);
    {
        Scene scene;
        Node& camera = scene.root().addChild(Node::make("camera"));
        camera.camera = Camera{};
        camera.position = {0, 0, 5};
        scene.setPointOfView(&camera);
        Renderer renderer;
        RenderRequest request;
        request.width = 32;
        request.height = 32;
        request.pointOfView = &camera;
        renderer.renderImage(scene, request);
        if (threadCount() < 2) {
            std::exit(100);  // the driver started no thread: the check would show nothing
        }
    }
    std::exit(0);
}

// The driver starts threads of its own (rasteriser, compute and shader-cache pools) when the
// display opens; they are joined at exit, not left running while later exit handlers (the leak
// checker's among them) stop and inspect every thread.
TEST(GraphicsTeardownDeathTest, OnlyTheMainThreadIsLeftOnceTheDisplayIsClosedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(renderOnceThenExit(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace mirel::engine
