#include "Mirel/Workspace/Sync/WorkspaceProjectChangeObserver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Support/MainThread.h"
#include "TestSupport/TestSupport.h"

namespace {

// Set on a thread whose thread starts are counted into `threadStartsByWatcher`.
thread_local bool countsWatcherThreadStarts = false;
std::atomic<int> threadStartsByWatcher = 0;

}  // namespace

// Every thread start of this test program comes here, and goes on to the C library's.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*routine)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (countsWatcherThreadStarts) {
        ++threadStartsByWatcher;
    }
    return next(thread, attributes, routine, argument);
}

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ChangeCounter {
public:
    void note() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Waits (generously) for a change after `seen` changes.
    bool waitBeyond(int seen) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return count_ > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
}

TEST(WorkspaceProjectChangeObserverTest, EveryKindOfEntryChangeInThePackageIsReported) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path package = temporary.path() / "project_watch.mirel";
    fs::create_directories(package / "Assets");
    writeFile(package / "project.json", "{}");
    ChangeCounter counter;
    auto observer =
        WorkspaceProjectChangeObserver::observe(package, [&counter] { counter.note(); });
    ASSERT_NE(observer, nullptr);

    const std::vector<std::pair<std::string, std::function<void()>>> changes{
        {"a new file", [&] { writeFile(package / ".project.json.tmp", "{\"a\":1}"); }},
        {"a file moved over project.json",
         [&] { fs::rename(package / ".project.json.tmp", package / "project.json"); }},
        {"a file written in place", [&] { writeFile(package / "project.json", "{\"b\":2}"); }},
        {"permissions changed",
         [&] { ::chmod((package / "project.json").c_str(), S_IRUSR | S_IWUSR); }},
        {"a folder created", [&] { fs::create_directory(package / "History"); }},
        {"an entry removed", [&] { fs::remove(package / "History"); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const int seen = counter.count();
        change();
        EXPECT_TRUE(counter.waitBeyond(seen));
    }

    // The package itself moved away is a change too.
    const int seen = counter.count();
    fs::rename(package, temporary.path() / "moved.mirel");
    EXPECT_TRUE(counter.waitBeyond(seen));
}

TEST(WorkspaceProjectChangeObserverTest, AWatchStartsNoThreadOnTheThreadThatStartsIt) {
    // A thread start waits for any shared library another thread is loading (the graphics
    // driver, while a workspace opens): the window thread starting a watch must not start one.
    mirel::testing::TemporaryDirectory temporary;
    const fs::path package = temporary.path() / "project_start.mirel";
    fs::create_directories(package);
    support::reserveIdleWorkers(0);  // the process's workers exist, as in the application
    ChangeCounter counter;
    countsWatcherThreadStarts = true;
    auto observer =
        WorkspaceProjectChangeObserver::observe(package, [&counter] { counter.note(); });
    countsWatcherThreadStarts = false;
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(threadStartsByWatcher.load(), 0);
    // The watch runs all the same.
    writeFile(package / "project.json", "{}");
    EXPECT_TRUE(counter.waitBeyond(0));
}

TEST(WorkspaceProjectChangeObserverTest, ManyOpenWatchesEachReportAndLeaveOtherWorkRunning) {
    // Every open watch keeps one of the process's workers for as long as it is open: many open
    // projects must neither leave a watch unstarted nor keep other background work waiting.
    mirel::testing::TemporaryDirectory temporary;
    constexpr int kWatches = 64;
    std::vector<std::unique_ptr<WorkspaceProjectChangeObserver>> observers;
    std::vector<std::unique_ptr<std::atomic<bool>>> reported;
    ChangeCounter counter;
    for (int index = 0; index < kWatches; ++index) {
        const fs::path package = temporary.path() / ("project_" + std::to_string(index) + ".mirel");
        fs::create_directories(package);
        reported.push_back(std::make_unique<std::atomic<bool>>(false));
        observers.push_back(WorkspaceProjectChangeObserver::observe(
            package, [&counter, seen = reported.back().get()] {
                if (!seen->exchange(true)) {
                    counter.note();
                }
            }));
        ASSERT_NE(observers.back(), nullptr);
    }
    ChangeCounter otherWork;
    support::detail::runOnWorker([&otherWork] { otherWork.note(); });
    EXPECT_TRUE(otherWork.waitBeyond(0));
    for (int index = 0; index < kWatches; ++index) {
        writeFile(temporary.path() / ("project_" + std::to_string(index) + ".mirel") / "a.json",
                  "{}");
    }
    EXPECT_TRUE(counter.waitBeyond(kWatches - 1));
    observers.clear();
}

TEST(WorkspaceProjectChangeObserverTest, NothingIsWatchedWhereNoPackageDirectoryIs) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path package = temporary.path() / "project_real.mirel";
    fs::create_directories(package);
    writeFile(temporary.path() / "file.mirel", "not a folder");
    fs::create_directory_symlink(package, temporary.path() / "link.mirel");
    for (const fs::path& path :
         {temporary.path() / "missing.mirel", temporary.path() / "file.mirel",
          temporary.path() / "link.mirel"}) {
        EXPECT_EQ(WorkspaceProjectChangeObserver::observe(path, [] {}), nullptr) << path;
    }
}

TEST(WorkspaceProjectChangeObserverTest, NoChangeIsReportedOnceTheObserverIsGone) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path package = temporary.path() / "project_gone.mirel";
    fs::create_directories(package);
    std::atomic<int> changes = 0;
    auto observer = WorkspaceProjectChangeObserver::observe(package, [&changes] { ++changes; });
    ASSERT_NE(observer, nullptr);
    observer.reset();
    writeFile(package / "project.json", "{}");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(changes.load(), 0);
}

TEST(WorkspaceProjectChangeObserverTest, AReportUnderWayEndsBeforeTheObserversEndReturns) {
    mirel::testing::TemporaryDirectory temporary;
    const fs::path package = temporary.path() / "project_ending.mirel";
    fs::create_directories(package);
    std::mutex mutex;
    std::condition_variable changed;
    bool reporting = false;
    bool released = false;
    bool ended = false;
    bool endedWhileReporting = false;
    int reports = 0;
    int reportsAtEnd = 0;
    auto observer = WorkspaceProjectChangeObserver::observe(package, [&] {
        std::unique_lock lock(mutex);
        ++reports;
        reporting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        // The observer's end must not return while a report runs: it is given a moment to. The
        // write may reach the watch in two batches, both reported before the end.
        endedWhileReporting =
            changed.wait_for(lock, 300ms, [&] { return ended; }) || endedWhileReporting;
    });
    ASSERT_NE(observer, nullptr);
    writeFile(package / "project.json", "{}");
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return reporting; }));
    }
    std::thread ending([&] {
        observer.reset();
        std::lock_guard lock(mutex);
        ended = true;
        reportsAtEnd = reports;
        changed.notify_all();
    });
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    ending.join();
    // Nothing is reported after the end, however the package changes.
    writeFile(package / "later.json", "{}");
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(endedWhileReporting);
    EXPECT_EQ(reports, reportsAtEnd);
}

TEST(WorkspaceProjectChangeObserverTest,
     AWatchEndedAtTheDescriptorLimitLeavesRoomForTheNextAtOnce) {
    // A project closed and opened again at once while the process has no descriptor to spare:
    // the new watch gets the descriptors the ended one gives back, though they close on its
    // thread.
    mirel::testing::TemporaryDirectory temporary;
    const fs::path package = temporary.path() / "project_limit.mirel";
    fs::create_directories(package);
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    std::vector<std::unique_ptr<WorkspaceProjectChangeObserver>> held;
    bool filled = false;
    int reopened = 0;
    constexpr int kRounds = 40;
    {
        rlimit lowered = original;
        lowered.rlim_cur = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            lowered.rlim_cur =
                std::max<rlim_t>(lowered.rlim_cur, std::stoul(entry.path().filename()) + 1);
        }
        lowered.rlim_cur += 16;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        while (auto observer = WorkspaceProjectChangeObserver::observe(package, [] {})) {
            held.push_back(std::move(observer));
        }
        filled = !held.empty();
        if (filled) {
            for (int round = 0; round < kRounds; ++round) {
                held.pop_back();
                auto observer = WorkspaceProjectChangeObserver::observe(package, [] {});
                if (!observer) {
                    break;
                }
                ++reopened;
                held.push_back(std::move(observer));
            }
        }
        held.clear();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    }
    ASSERT_TRUE(filled);
    EXPECT_EQ(reopened, kRounds);
}

}  // namespace
}  // namespace mirel::workspace
