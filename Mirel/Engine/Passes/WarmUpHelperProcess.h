#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Engine/Passes/FrameWarmUp.h"

namespace mirel::engine {

// A rehearsal as bytes for a helper process of the same executable, and back. The GL object
// pointers are not sent: the helper draws with stand-ins of its own.
std::string encodeRehearsal(const WarmUpFrame& rehearsal);
// Nothing when `bytes` is not a whole rehearsal.
std::optional<WarmUpFrame> decodeRehearsal(std::string_view bytes);

// The largest encoded rehearsal either side sends or accepts.
inline constexpr std::size_t kLargestEncodedRehearsal = 16u << 20;

// A process of `executable` started as a warm-up helper: it makes a headless context of its own
// (on its own driver screen, so it never takes turns with this process's contexts) and draws the
// rehearsals it is sent, filling the driver's on-disk shader cache that this process's frames
// then read. It is killed when the thread that started it ends, and by `stop`.
class WarmUpHelperProcess {
public:
    // Starts the helper; throws EngineFailure when it cannot be started.
    explicit WarmUpHelperProcess(const std::filesystem::path& executable);
    // Kills the helper if it still runs and reaps it.
    ~WarmUpHelperProcess();
    WarmUpHelperProcess(const WarmUpHelperProcess&) = delete;
    WarmUpHelperProcess& operator=(const WarmUpHelperProcess&) = delete;

    // Waits until the helper has made its context; false when it could not or ended.
    bool waitUntilReady();
    // Has the helper draw `rehearsal` and waits for it; false when it failed. Once the helper
    // has ended (a crash, `stop`) every later call returns false at once.
    bool draw(const WarmUpFrame& rehearsal);
    // Whether the helper still answers.
    bool isRunning() const;
    // Kills the helper from any thread: a `draw` under way returns false.
    void stop();

private:
    bool receive(char& answer);
    void reap();

    mutable std::mutex mutex_;
    pid_t pid_ = 0;
    int socket_ = -1;
    bool ended_ = false;
    std::chrono::steady_clock::time_point started_;
};

// Helpers started before any renderer needs them, so that a new home's first frames find them
// ready (a helper's start, the executable's loading and its driver's context, takes a good part
// of the time before the first frame). Must be called on the thread that outlives every use of
// them (the process's main thread): a helper ends with the thread that started it. Starts
// `count` helpers of `executable` unless some started ahead still wait; those no warm-up has
// taken when `unclaimedFor` has passed are stopped and reaped, so a start that draws no frame
// keeps none.
void startWarmUpHelpersAhead(const std::filesystem::path& executable, int count,
                             std::chrono::steady_clock::duration unclaimedFor);
// A helper of `executable` started ahead and not taken yet, or none.
std::unique_ptr<WarmUpHelperProcess> takeWarmUpHelperStartedAhead(
    const std::filesystem::path& executable);
// Stops and reaps the helpers started ahead that no warm-up took.
void stopWarmUpHelpersStartedAhead();

// The command-line argument that starts an executable as a warm-up helper, followed by the
// parent's process id; the executable's main hands such a start to `runWarmUpHelper`.
inline constexpr std::string_view kWarmUpHelperArgument = "--mirel-warm-up-helper";
// Whether `argv` is a helper's start.
bool isWarmUpHelperStart(int argc, char* argv[]);
// The helper's whole life: serves rehearsals on descriptor 0 until the parent closes it or
// ends; returns the exit status.
int runWarmUpHelper(int argc, char* argv[]);

// Serves rehearsals on `socket` for a parent: answers once `start` has made the helper's context
// (or failed to), then draws each rehearsal received with `draw` and answers whether it was drawn,
// until the parent closes its end. Returns the exit status.
int serveWarmUpRehearsalsFrom(int socket, const std::function<bool()>& start,
                              const std::function<bool(const WarmUpFrame&)>& draw);
// The same with a headless context of the helper's own, each rehearsal drawn with a pipeline of
// its own (see drawRehearsal in FrameWarmUp.cpp).
int serveWarmUpRehearsals(int socket);

// How many helpers a warm-up starts: one per core this process may run on but one (which the
// frame's own thread keeps), at most 12, and no more than a quarter of the memory available
// (`availableBytes`, when known) holds at kWarmUpHelperBytes each; at least one.
inline constexpr std::uint64_t kWarmUpHelperBytes = std::uint64_t{64} << 20;
int warmUpHelperCountFor(int cores, std::optional<std::uint64_t> availableBytes);
// The same for the cores this process may run on and the memory available now.
int warmUpHelperCount();
// The memory the system can give without swapping (MemAvailable), when it says.
std::optional<std::uint64_t> availableMemoryBytes();

// The executable this process's renderers start as warm-up helpers; none (the default) keeps
// the warm-up on threads of this process.
void setWarmUpHelperExecutable(std::optional<std::filesystem::path> executable);
std::optional<std::filesystem::path> warmUpHelperExecutable();

}  // namespace mirel::engine
