#include "Mirel/Engine/FontconfigConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// FcConfigSetCurrent takes a reference of its own from 2.13.1 on; the reference counting below
// relies on it.
static_assert(FC_VERSION >= 21301, "fontconfig 2.13.1 or later is needed");

namespace mirel::engine {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCheckInterval = std::chrono::seconds(1);

// A folder's modification time, absent when the folder does not exist.
using FolderStamp = std::optional<std::pair<std::int64_t, long>>;

struct State {
    std::recursive_mutex mutex;
    bool initialised = false;
    std::uint64_t generation = 0;
    std::vector<std::string> applicationFonts;
    std::map<std::string, FolderStamp> folders;  // of the configuration in use
    Clock::time_point lastCheck;
    // A new configuration loads on a thread of its own, without the lock, while the current one
    // serves every caller; these count the loads begun and ended.
    std::uint64_t loadsStarted = 0;
    std::uint64_t loadsFinished = 0;
    std::condition_variable_any loaded;
    std::thread::id lastLoader;
};

// How many leases this thread holds: a thread that holds one already never waits for a load,
// which needs the lock it holds.
thread_local int leasesHeldHere = 0;

State& state() {
    static State* shared = new State;  // never destroyed: leases may be taken during exit
    return *shared;
}

FolderStamp stampOf(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::int64_t>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
}

void addFolders(FcStrList* list, std::map<std::string, FolderStamp>& folders) {
    if (list == nullptr) {
        return;
    }
    while (FcChar8* folder = FcStrListNext(list)) {
        const std::string path(reinterpret_cast<const char*>(folder));
        folders.emplace(path, stampOf(path));
    }
    FcStrListDone(list);
}

// The configured font folders (also those that do not exist yet) and the folders scanned in
// them, with their times now.
std::map<std::string, FolderStamp> foldersOf(FcConfig* config) {
    std::map<std::string, FolderStamp> folders;
    addFolders(FcConfigGetConfigDirs(config), folders);
    addFolders(FcConfigGetFontDirs(config), folders);
    return folders;
}

bool foldersChanged(const State& shared) {
    for (const auto& [folder, stamp] : shared.folders) {
        if (stampOf(folder) != stamp) {
            return true;
        }
    }
    return false;
}

// Adopts `config` (which carries one reference of ours) for the shared state.
void adopt(State& shared, FcConfig* config) {
    FcConfigSetRescanInterval(config, 0);  // no replacement behind our back
    shared.folders = foldersOf(config);
    shared.lastCheck = Clock::now();
}

bool isLoading(const State& shared) {
    return shared.loadsStarted != shared.loadsFinished;
}

// Begins loading a new configuration with the application's fonts on a thread of its own (the
// caller holds the lock); when it is loaded it becomes current, and the old one stays current
// when none could be loaded.
void startLoad(State& shared) {
    ++shared.loadsStarted;
    std::thread([&shared] {
        // The slow part (reading every font folder and cache) holds no lock.
        FcConfig* fresh = FcInitLoadConfigAndFonts();
        std::map<std::string, FolderStamp> folders;
        if (fresh != nullptr) {
            folders = foldersOf(fresh);
        }
        {
            std::lock_guard lock(shared.mutex);
            if (fresh != nullptr) {
                for (const std::string& path : shared.applicationFonts) {
                    FcConfigAppFontAddFile(fresh, reinterpret_cast<const FcChar8*>(path.c_str()));
                }
                FcConfigSetRescanInterval(fresh, 0);  // no replacement behind our back
                if (FcConfigSetCurrent(fresh) == FcTrue) {
                    shared.folders = std::move(folders);
                    ++shared.generation;
                }
                FcConfigDestroy(fresh);  // ours; the current configuration holds its own
            }
            shared.lastCheck = Clock::now();
            shared.lastLoader = std::this_thread::get_id();
            ++shared.loadsFinished;
        }
        shared.loaded.notify_all();
    }).detach();
}

// Waits, letting go of the lock meanwhile, until every load begun so far has ended.
void waitForLoads(State& shared, std::unique_lock<std::recursive_mutex>& lock) {
    const std::uint64_t begun = shared.loadsStarted;
    shared.loaded.wait(lock, [&] { return shared.loadsFinished >= begun; });
}

}  // namespace

FontconfigConfiguration::FontconfigConfiguration(std::unique_lock<std::recursive_mutex> lock,
                                                 FcConfig* config, std::uint64_t generation)
    : lock_(std::move(lock)), config_(config), generation_(generation) {
    ++leasesHeldHere;
}

FontconfigConfiguration::FontconfigConfiguration(FontconfigConfiguration&& other) noexcept
    : lock_(std::move(other.lock_)),
      config_(std::exchange(other.config_, nullptr)),
      generation_(other.generation_) {
    ++leasesHeldHere;  // the moved-from lease gives its count back when it ends
}

FontconfigConfiguration::~FontconfigConfiguration() {
    --leasesHeldHere;
    if (config_ != nullptr) {
        FcConfigDestroy(config_);  // our reference; the configuration goes when it was replaced
    }
}

FontconfigConfiguration FontconfigConfiguration::make(bool rescanNow, bool reload) {
    State& shared = state();
    std::unique_lock lock(shared.mutex);
    if (!shared.initialised) {
        FcInit();
        shared.initialised = true;
        if (FcConfig* current = FcConfigReference(nullptr)) {
            adopt(shared, current);
            FcConfigDestroy(current);
        }
    }
    // A caller that already holds a lease on this thread cannot wait: it is served as it is.
    const bool mayWait = leasesHeldHere == 0;
    if (reload && mayWait) {
        waitForLoads(shared, lock);  // a load begun earlier may have read an older setup
    }
    const bool due = rescanNow || Clock::now() - shared.lastCheck >= kCheckInterval;
    if (due) {
        shared.lastCheck = Clock::now();
    }
    if ((reload || (due && foldersChanged(shared))) && !isLoading(shared)) {
        startLoad(shared);
    }
    // A periodic look serves the current configuration while a new one loads; a rescan (a
    // listing of installed fonts, on a worker) waits for it.
    if ((rescanNow || reload) && mayWait) {
        waitForLoads(shared, lock);
    }
    FcConfig* current = FcConfigReference(nullptr);
    return FontconfigConfiguration(std::move(lock), current, shared.generation);
}

FontconfigConfiguration FontconfigConfiguration::acquire() {
    return make(false, false);
}

FontconfigConfiguration FontconfigConfiguration::acquireRescanned() {
    return make(true, false);
}

void FontconfigConfiguration::reloadForTesting() {
    make(true, true);
}

bool FontconfigConfiguration::lastLoadedOnCallingThreadForTesting() {
    State& shared = state();
    std::lock_guard lock(shared.mutex);
    return shared.lastLoader == std::this_thread::get_id();
}

bool FontconfigConfiguration::addApplicationFont(const std::string& path) {
    if (config_ == nullptr ||
        FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(path.c_str())) != FcTrue) {
        return false;
    }
    state().applicationFonts.push_back(path);
    return true;
}

}  // namespace mirel::engine
