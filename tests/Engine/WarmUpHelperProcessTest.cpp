#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/Passes/SceneFrameBuilder.h"
#include "RenderReferenceScene.h"
#include "RenderTestSupport.h"

namespace mirel::engine {
namespace {

using namespace std::chrono_literals;

// The rehearsals of the reference scene's frame: its surfaces, full frames and both prefilter
// steps, at two sample counts.
std::vector<WarmUpFrame> referencePlan() {
    auto reference = test::makeReferenceScene(2);
    GLContext context;
    GLContext::MakeCurrent current(context);
    FramePipeline pipeline;
    ResourceCache resources(pipeline.environmentPrefilter());
    SceneFrameBuilder builder(resources);
    const FrameScene frame = builder.build(reference->scene, *reference->camera);
    FrameWarmUp planner(1);
    FrameRequest request;
    request.width = 320;
    request.height = 180;
    const int counts[] = {1, 4};
    std::vector<WarmUpFrame> plan = planner.planSurfaces(frame, true, true, request, counts);
    const auto full = planner.planFullFrame(frame, request, counts);
    plan.insert(plan.end(), full.begin(), full.end());
    const WarmUpEnvironment sky{
        EnvironmentPrefilterSource::Kind::equirectangular,
        StandInTexture{GL_RGBA16F, GLTexture::Kind::texture2D, true, true, true}, true};
    const auto environment = planner.planEnvironments(std::vector{sky});
    plan.insert(plan.end(), environment.begin(), environment.end());
    return plan;
}

// A folder of the driver's own cache for one test, set for the helpers it starts.
class DriverCacheFolder {
public:
    DriverCacheFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("mirel-driver-cache-" + std::to_string(::getpid()) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        const char* old = std::getenv("MESA_SHADER_CACHE_DIR");
        if (old != nullptr) {
            old_ = old;
        }
        ::setenv("MESA_SHADER_CACHE_DIR", path_.c_str(), 1);
    }
    ~DriverCacheFolder() {
        if (old_) {
            ::setenv("MESA_SHADER_CACHE_DIR", old_->c_str(), 1);
        } else {
            ::unsetenv("MESA_SHADER_CACHE_DIR");
        }
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    std::size_t files() const {
        std::size_t count = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            count += it->is_regular_file() ? 1 : 0;
        }
        return count;
    }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};

// Whether this process has a child, running or not yet reaped.
bool hasChildren() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Every field a helper draws from survives the trip; the GL object pointers do not.
TEST(WarmUpHelperProcess, SendsARehearsalWithoutItsPointers) {
    std::vector<WarmUpFrame> plan = referencePlan();
    ASSERT_GT(plan.size(), 4u);
    bool sawSurface = false;
    bool sawPrefilter = false;
    for (WarmUpFrame& rehearsal : plan) {
        // Pointers the plan never sends are planted to show they are dropped.
        const GPUMesh* planted = reinterpret_cast<const GPUMesh*>(&rehearsal);
        for (SurfaceDraw& s : rehearsal.scene.surfaces) {
            s.mesh = planted;
            s.material.normalMap.texture = reinterpret_cast<const GLTexture*>(planted);
        }
        const std::optional<WarmUpFrame> back = decodeRehearsal(encodeRehearsal(rehearsal));
        ASSERT_TRUE(back);
        for (SurfaceDraw& s : rehearsal.scene.surfaces) {
            s.mesh = nullptr;
            s.material.normalMap.texture = nullptr;
        }
        EXPECT_TRUE(back->scene == rehearsal.scene);
        EXPECT_EQ(back->surfaceMaps, rehearsal.surfaceMaps);
        EXPECT_EQ(back->overlayMaps, rehearsal.overlayMaps);
        EXPECT_EQ(back->environment, rehearsal.environment);
        EXPECT_EQ(back->probe, rehearsal.probe);
        EXPECT_EQ(back->background, rehearsal.background);
        EXPECT_EQ(back->request.samples, rehearsal.request.samples);
        EXPECT_EQ(back->request.width, rehearsal.request.width);
        EXPECT_EQ(back->request.format, rehearsal.request.format);
        EXPECT_EQ(back->passes, rehearsal.passes);
        EXPECT_EQ(back->prefilter, rehearsal.prefilter);
        sawSurface = sawSurface || !rehearsal.scene.surfaces.empty();
        sawPrefilter = sawPrefilter || rehearsal.prefilter.has_value();
    }
    EXPECT_TRUE(sawSurface);
    EXPECT_TRUE(sawPrefilter);
}

// Bytes that are not one whole rehearsal are refused, however they fall short or run over.
TEST(WarmUpHelperProcess, RefusesBytesThatAreNotOneRehearsal) {
    const std::vector<WarmUpFrame> plan = referencePlan();
    // A surface rehearsal and a prefilter one: every field of each cut short.
    for (const WarmUpFrame* rehearsal : {&plan.front(), &plan.back()}) {
        const std::string whole = encodeRehearsal(*rehearsal);
        ASSERT_TRUE(decodeRehearsal(whole));
        for (std::size_t length = 0; length < whole.size(); ++length) {
            EXPECT_FALSE(decodeRehearsal(std::string_view(whole).substr(0, length))) << length;
        }
    }
    const std::string whole = encodeRehearsal(plan.front());
    EXPECT_FALSE(decodeRehearsal(whole + "x"));
    // A list whose count claims more entries than the bytes hold.
    std::string counted = encodeRehearsal(WarmUpFrame{});
    const std::size_t countAt = sizeof(FrameCamera);
    counted.replace(countAt, sizeof(std::uint64_t), std::string(sizeof(std::uint64_t), '\x7f'));
    EXPECT_FALSE(decodeRehearsal(counted));
}

// One helper per core but one, at most 12, and only as many as a quarter of the memory
// available holds; never none.
TEST(WarmUpHelperProcess, HelpersAreBoundByCoresAndMemory) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const struct {
        int cores;
        std::optional<std::uint64_t> available;
        int helpers;
    } cases[] = {
        {15, std::nullopt, 12}, {15, 64 * kGiB, 12}, {4, 64 * kGiB, 3},   {1, 64 * kGiB, 1},
        {15, 2 * kGiB, 8},      {15, 1 * kGiB, 4},   {15, 100u << 20, 1}, {15, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(warmUpHelperCountFor(c.cores, c.available), c.helpers)
            << c.cores << " cores, " << c.available.value_or(0) << " bytes";
    }
    const std::optional<std::uint64_t> available = availableMemoryBytes();
    ASSERT_TRUE(available);
    EXPECT_GT(*available, 0u);
}

// Started by hand, by a person or a script, with its input not a parent's socket, a helper ends
// at once with an error and builds nothing: no context, no driver cache.
TEST(WarmUpHelperProcess, AHelperWhoseInputIsNoSocketEndsHavingDoneNothing) {
    const DriverCacheFolder cache;
    const std::string program = MIREL_TEST_WARM_UP_HELPER;
    const std::string argument(kWarmUpHelperArgument);
    const std::string parent = std::to_string(::getpid());
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                         const_cast<char*>(parent.c_str()), nullptr};
    for (const bool closed : {false, true}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (closed) {
            posix_spawn_file_actions_addclose(&actions, 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
        }
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << closed;
        EXPECT_NE(WEXITSTATUS(status), 0) << closed;
    }
    EXPECT_EQ(cache.files(), 0u);
}

// Helper processes draw every rehearsal of a frame and fill the driver's on-disk cache with the
// code they built (beyond what making their pipelines writes), which a process of their own
// builds for this one; they are reaped when the warm-up ends.
TEST(WarmUpHelperProcess, HelpersDrawEveryRehearsalIntoTheDriverCache) {
    std::vector<WarmUpFrame> plan = referencePlan();
    const int count = static_cast<int>(plan.size());
    // The driver cache's files once the rehearsals are drawn in a new cache folder.
    const auto cachedAfter = [](std::vector<WarmUpFrame> rehearsals) {
        const DriverCacheFolder cache;
        const int submitted = static_cast<int>(rehearsals.size());
        {
            FrameWarmUp warmUp(3, std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
            const int batch = warmUp.submit(std::move(rehearsals));
            int allDrawn = 0;
            warmUp.whenAllDrawn([&allDrawn] { ++allDrawn; });
            EXPECT_TRUE(warmUp.wait(batch, 120s));
            EXPECT_EQ(warmUp.drawnCount(), submitted);
            EXPECT_EQ(warmUp.failedCount(), 0);
            EXPECT_EQ(allDrawn, 1);
            EXPECT_TRUE(hasChildren());
        }
        EXPECT_FALSE(hasChildren());
        return cache.files();
    };
    const std::size_t one = cachedAfter({plan.front()});
    EXPECT_GT(cachedAfter(std::move(plan)), one + static_cast<std::size_t>(count) / 2);
}

// What the helpers built is all a later process drawing the same rehearsals needs: it finds
// every piece of code in the driver's cache and puts nothing there. Here rehearsals draw one
// program in several states (one surface at two sample counts), whose code a process reusing the
// program would file under keys no other process looks up.
TEST(WarmUpHelperProcess, ALaterProcessDrawingTheSameRehearsalsBuildsNothing) {
    const std::vector<WarmUpFrame> plan = referencePlan();
    const DriverCacheFolder cache;
    const auto drawn = [&plan] {
        FrameWarmUp warmUp(1, std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
        EXPECT_TRUE(warmUp.wait(warmUp.submit(plan), 120s));
        EXPECT_EQ(warmUp.failedCount(), 0);
    };
    drawn();
    const std::size_t filled = cache.files();
    EXPECT_GT(filled, plan.size() / 2);
    drawn();
    EXPECT_EQ(cache.files(), filled);
}

// A helper that crashes on a rehearsal fails that rehearsal and the ones left, never claims the
// cache filled, and leaves nothing behind.
TEST(WarmUpHelperProcess, AHelperThatCrashesFailsItsRehearsalsAndIsReaped) {
    std::vector<WarmUpFrame> plan = referencePlan();
    const DriverCacheFolder cache;
    const int count = static_cast<int>(plan.size());
    ::setenv("MIREL_TEST_HELPER_CRASHES", "1", 1);
    {
        FrameWarmUp warmUp(2, std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
        const int batch = warmUp.submit(std::move(plan));
        bool allDrawn = false;
        warmUp.whenAllDrawn([&allDrawn] { allDrawn = true; });
        EXPECT_FALSE(warmUp.wait(batch, 120s));
        EXPECT_TRUE(warmUp.isIdle());
        EXPECT_EQ(warmUp.drawnCount(), 0);
        EXPECT_EQ(warmUp.failedCount(), count);
        EXPECT_FALSE(allDrawn);
        // A later batch is given up too, once: at once with every helper gone, or by the helper
        // that was still starting when the first crashed, crashing in its turn.
        const int later = warmUp.submit(std::vector<WarmUpFrame>(1));
        EXPECT_FALSE(warmUp.wait(later, 120s));
        EXPECT_EQ(warmUp.failedCount(), count + 1);
    }
    ::unsetenv("MIREL_TEST_HELPER_CRASHES");
    EXPECT_FALSE(hasChildren());
}

// Waits, at most `bound`, until this process has no child left.
bool childrenGoneWithin(std::chrono::steady_clock::duration bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (hasChildren()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A warm-up draws with the helpers started ahead instead of starting its own, and ending it
// reaps them; helpers of another executable are not taken.
TEST(WarmUpHelperProcess, AWarmUpTakesTheHelpersStartedAhead) {
    std::vector<WarmUpFrame> plan = referencePlan();
    plan.resize(2);
    const DriverCacheFolder cache;
    const std::filesystem::path helper(MIREL_TEST_WARM_UP_HELPER);
    startWarmUpHelpersAhead(helper, 2, 1h);
    ASSERT_TRUE(hasChildren());
    {
        // A warm-up of another executable leaves them waiting.
        FrameWarmUp other(1, std::filesystem::path("/nonexistent/helper"));
        EXPECT_FALSE(other.wait(other.submit(std::vector<WarmUpFrame>(1)), 60s));
    }
    {
        FrameWarmUp warmUp(2, helper);
        EXPECT_TRUE(warmUp.wait(warmUp.submit(std::move(plan)), 120s));
        EXPECT_EQ(warmUp.drawnCount(), 2);
    }
    // Had the warm-up started helpers of its own, those started ahead would still wait.
    EXPECT_FALSE(hasChildren());
}

// Helpers started ahead that no warm-up takes (a start that draws no frame, a warm home's
// renderer) are killed and reaped once their time is up, or at once when stopped.
TEST(WarmUpHelperProcess, HelpersStartedAheadThatNoneTakesAreReaped) {
    const DriverCacheFolder cache;
    const std::filesystem::path helper(MIREL_TEST_WARM_UP_HELPER);
    startWarmUpHelpersAhead(helper, 2, 100ms);
    EXPECT_TRUE(childrenGoneWithin(20s));

    startWarmUpHelpersAhead(helper, 2, 1h);
    ASSERT_TRUE(hasChildren());
    stopWarmUpHelpersStartedAhead();
    EXPECT_FALSE(hasChildren());
    EXPECT_EQ(takeWarmUpHelperStartedAhead(helper), nullptr);
}

// Renderers made at once on their threads in a home whose cache is filled each stop the helpers
// started ahead: those stops may meet, and each returns once none is left.
TEST(WarmUpHelperProcess, StopsOfHelpersStartedAheadMayMeet) {
    const std::filesystem::path program("/bin/true");
    struct Stops {
        std::mutex mutex;
        std::condition_variable ended;
        int count = 0;
    };
    constexpr int kRenderers = 4;
    for (int round = 0; round < 100; ++round) {
        startWarmUpHelpersAhead(program, 1, 1h);
        // Taken and ended: nothing is left waiting and the thread that would stop it ends.
        takeWarmUpHelperStartedAhead(program).reset();
        const auto stops = std::make_shared<Stops>();
        std::promise<void> go;
        const std::shared_future<void> started = go.get_future().share();
        for (int index = 0; index < kRenderers; ++index) {
            // Detached: a stop that never returns must fail the test, not hang it.
            std::thread([stops, started] {
                started.wait();
                stopWarmUpHelpersStartedAhead();
                std::lock_guard lock(stops->mutex);
                ++stops->count;
                stops->ended.notify_all();
            }).detach();
        }
        go.set_value();
        std::unique_lock lock(stops->mutex);
        ASSERT_TRUE(stops->ended.wait_for(lock, 30s, [&] { return stops->count == kRenderers; }))
            << "round " << round;
    }
    EXPECT_FALSE(hasChildren());
}

// The only helper serving dies while another is still starting: the rehearsals it left queued are
// given up at once instead of waiting for that start (a frame waits for them), each counted once,
// and the warm-up no longer counts as ready, so no frame hands it more to wait for.
TEST(WarmUpHelperProcess, WhenTheServingHelperDiesWhileAnotherStartsItsQueueIsGivenUp) {
    std::vector<WarmUpFrame> plan = referencePlan();
    ASSERT_GE(plan.size(), 2u);
    const int count = static_cast<int>(plan.size());
    const DriverCacheFolder cache;
    const std::filesystem::path stalled =
        std::filesystem::temp_directory_path() /
        ("mirel-stalled-helper-" + std::to_string(::getpid()) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ::setenv("MIREL_TEST_HELPER_STALLS", stalled.c_str(), 1);
    ::setenv("MIREL_TEST_HELPER_CRASHES", "1", 1);
    {
        FrameWarmUp warmUp(2, std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
        const int batch = warmUp.submit(std::move(plan));
        int allDrawn = 0;
        warmUp.whenAllDrawn([&allDrawn] { ++allDrawn; });
        EXPECT_FALSE(warmUp.wait(batch, 30s));
        EXPECT_TRUE(warmUp.isIdle()) << "rehearsals left waiting for the stalled helper";
        EXPECT_EQ(warmUp.drawnCount(), 0);
        EXPECT_EQ(warmUp.failedCount(), count);
        EXPECT_TRUE(std::filesystem::exists(stalled)) << "no helper stalled";
        EXPECT_FALSE(warmUp.isReady()) << "ready while no helper serves and one still starts";
        EXPECT_EQ(allDrawn, 0);
    }
    ::unsetenv("MIREL_TEST_HELPER_CRASHES");
    ::unsetenv("MIREL_TEST_HELPER_STALLS");
    std::filesystem::remove(stalled);
    EXPECT_FALSE(hasChildren());
}

// Helpers that cannot start (an executable gone, one that ends at once) all leave, however soon
// they fail while the others are still being started: what is queued is given up at once rather
// than left waiting for a helper that will never come.
TEST(WarmUpHelperProcess, HelpersThatCannotStartGiveUpWhatIsQueued) {
    for (const char* executable : {"/nonexistent/mirel-helper", "/bin/false"}) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            FrameWarmUp warmUp(12, std::filesystem::path(executable));
            const int batch = warmUp.submit(std::vector<WarmUpFrame>(2));
            int allDrawn = 0;
            warmUp.whenAllDrawn([&allDrawn] { ++allDrawn; });
            EXPECT_FALSE(warmUp.wait(batch, 10s));
            ASSERT_TRUE(warmUp.isIdle()) << executable << ": left waiting, attempt " << attempt;
            EXPECT_EQ(warmUp.failedCount(), 2);
            EXPECT_TRUE(warmUp.isReady()) << "every helper gave up";
            EXPECT_EQ(allDrawn, 0);
        }
    }
    EXPECT_FALSE(hasChildren());
}

// A warm-up ended while its helpers draw kills them rather than waiting for their rehearsals.
TEST(WarmUpHelperProcess, EndingKillsHelpersThatAreStillDrawing) {
    std::vector<WarmUpFrame> plan;
    const std::vector<WarmUpFrame> once = referencePlan();
    for (int i = 0; i < 20; ++i) {
        plan.insert(plan.end(), once.begin(), once.end());
    }
    const DriverCacheFolder cache;
    auto warmUp =
        std::make_unique<FrameWarmUp>(2, std::filesystem::path(MIREL_TEST_WARM_UP_HELPER));
    warmUp->submit(std::move(plan));
    auto ended = std::async(std::launch::async, [&warmUp] { warmUp.reset(); });
    EXPECT_EQ(ended.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(hasChildren());
}

}  // namespace
}  // namespace mirel::engine
