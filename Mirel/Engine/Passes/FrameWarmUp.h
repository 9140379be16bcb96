#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLTexture.h"
#include "Mirel/Engine/Passes/FramePipeline.h"
#include "Mirel/Engine/Passes/FrameScene.h"

namespace mirel::engine {

struct ImageData;
class WarmUpHelperProcess;

// What a software driver's shader code for a sampled texture depends on: its internal format,
// target, the power-of-two-ness of each side and whether it has mip levels. A stand-in with the
// same description, however small, is sampled by the same code.
struct StandInTexture {
    GLenum internalFormat = 0;
    GLTexture::Kind kind = GLTexture::Kind::texture2D;
    bool powerOfTwoWidth = false;
    bool powerOfTwoHeight = false;
    bool mipmapped = false;

    static StandInTexture of(const GLTexture& texture);
    // The texture the resource cache makes for `data`.
    static StandInTexture of(const ImageData& data);
    // The texture the resource cache makes for the pixels of a picture that only lights: its
    // base level alone, the one the prefilter samples.
    static StandInTexture ofLightingOnly(const ImageData& data);
    friend auto operator<=>(const StandInTexture&, const StandInTexture&) = default;
};

// The environment a frame will prefilter, as its driver code depends on it: the source's kind,
// its texture (none for a colour) and whether the radiance cube made from it has a side that is
// a power of two.
struct WarmUpEnvironment {
    EnvironmentPrefilterSource::Kind kind = EnvironmentPrefilterSource::Kind::colour;
    std::optional<StandInTexture> source;
    bool radiancePowerOfTwo = true;

    friend auto operator<=>(const WarmUpEnvironment&, const WarmUpEnvironment&) = default;
};

// One rehearsal for a warm-up context: a frame's drawing state without its GL objects (the
// scene's mesh, texture and environment pointers are null), with the textures it samples
// described, to be drawn with stand-ins in small images.
struct WarmUpFrame {
    FrameScene scene;
    // The maps of each of `scene.surfaces` and `scene.overlays`: base colour, metalness,
    // roughness, occlusion, normal, emission.
    using Maps = std::array<std::optional<StandInTexture>, 6>;
    std::vector<Maps> surfaceMaps;
    std::vector<Maps> overlayMaps;
    // The prefiltered specular cubes of the environment and the probe, and the background's
    // picture.
    std::optional<StandInTexture> environment;
    std::optional<StandInTexture> probe;
    std::optional<StandInTexture> background;
    FrameRequest request;
    FramePipeline::RehearsedPasses passes = FramePipeline::RehearsedPasses::all;
    // When set, a step of prefiltering this environment is rehearsed instead of a frame.
    std::optional<std::pair<WarmUpEnvironment, EnvironmentPrefilter::Step>> prefilter;
};

// Builds the driver's shader code a frame needs before the frame is drawn, on a few threads at
// once. A software driver builds each variant of a program (per pipeline state and sampled
// texture kinds) while the draw call that first needs it runs, one after another on the thread
// that draws; its disk cache, keyed by the shader and that state and not by the context, then
// hands the built code to every later context. Each warm-up thread has its own headless context
// and draws rehearsals of the frame's distinct variants, each with a frame pipeline of its own and
// stand-in meshes and textures, so the frame's own draw finds the code in the driver's cache.
//
// Nothing the frame draws depends on it: a thread that fails (no context, a graphics failure)
// only leaves its share for the frame to build as it would have.
class FrameWarmUp {
public:
    // Starts `threads` threads, each making its context at once. With `helper`, each thread
    // instead starts that executable as a helper process (see WarmUpHelperProcess) and has it
    // draw the rehearsals: helpers compile in parallel, while contexts of one process take turns
    // with the driver.
    explicit FrameWarmUp(int threads, std::optional<std::filesystem::path> helper = std::nullopt);
    // Stops the threads and joins them; a rehearsal being drawn is finished first.
    ~FrameWarmUp();
    FrameWarmUp(const FrameWarmUp&) = delete;
    FrameWarmUp& operator=(const FrameWarmUp&) = delete;

    // The rehearsals of the surfaces and overlays of `frame` not planned before: one per
    // distinct variant and sample count, each drawing one surface of it (with the shadow pass
    // the frame's lights ask for). `environmentExpected`, `probeExpected`: whether the frame
    // will be lit by an environment and a reflection probe (resolved after its surfaces).
    std::vector<WarmUpFrame> planSurfaces(const FrameScene& frame, bool environmentExpected,
                                          bool probeExpected, const FrameRequest& request,
                                          std::span<const int> sampleCounts);
    // The rehearsals of the passes of `frame` over the whole image (background, exposure, lens
    // effects, tone mapping) not planned before, one per sample count.
    std::vector<WarmUpFrame> planFullFrame(const FrameScene& frame, const FrameRequest& request,
                                           std::span<const int> sampleCounts);

    // The rehearsals of both prefiltering steps of each of `environments` not planned before,
    // each step on a thread of its own.
    std::vector<WarmUpFrame> planEnvironments(std::span<const WarmUpEnvironment> environments);

    // Where submitted rehearsals go in the queue: after those queued, or before them.
    enum class Order { last, first };
    // Queues rehearsals in order; returns the batch they form (0 for none).
    int submit(std::vector<WarmUpFrame> rehearsals, Order order = Order::last);
    // Calls `done` once, on the thread that drew the last rehearsal, when none is left to draw
    // and none has failed (at once when that is so already); never after a failure.
    void whenAllDrawn(std::function<void()> done);
    // Waits until every rehearsal submitted (or those of `batch`) is drawn or given up, or
    // `bound` has passed; returns whether all of them were drawn.
    bool wait(std::chrono::steady_clock::duration bound);
    bool wait(int batch, std::chrono::steady_clock::duration bound);

    // Whether a rehearsal submitted now starts without waiting for a thread's start: a thread has
    // made its context and takes rehearsals (the others join it as they start), or every thread
    // has given up.
    bool isReady() const;
    // Whether no rehearsal is queued or being drawn.
    bool isIdle() const;

    // Rehearsals drawn and failed so far.
    int drawnCount() const;
    int failedCount() const;

private:
    void work();
    void workInHelper();
    // Takes the next rehearsal, or nothing once stopping.
    std::optional<std::pair<int, WarmUpFrame>> next();
    // Counts a rehearsal done and runs the callback it made due.
    void finish(int batch, bool drawn);
    // Counts the calling thread gone for good (no context, a helper that ended).
    void leave();
    bool isStopping() const;
    // Counts `count` rehearsals of `batch` as drawn or given up; needs `mutex_` held.
    void finishLocked(int batch, int count, bool drawn);
    void abandonQueueLocked();
    // The `whenAllDrawn` callback, taken when it is due; needs `mutex_` held.
    std::function<void()> takeDueCallbackLocked();
    WarmUpFrame describe(const FrameScene& frame, const FrameRequest& request, int samples) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<int, WarmUpFrame>> queue_;
    int outstanding_ = 0;
    // Rehearsals not yet drawn or given up, by batch.
    std::map<int, int> outstandingInBatch_;
    int lastBatch_ = 0;
    std::set<std::pair<WarmUpEnvironment, EnvironmentPrefilter::Step>> plannedEnvironments_;
    int living_ = 0;
    // Threads still making their context (or starting their helper).
    int starting_ = 0;
    // Threads with a context (or a helper) that take rehearsals.
    int serving_ = 0;
    int drawn_ = 0;
    int failed_ = 0;
    bool stopping_ = false;
    std::function<void()> whenAllDrawn_;
    bool callbackRunning_ = false;
    // What earlier plans covered; used by the planning thread only.
    std::set<std::vector<std::int64_t>> planned_;
    std::vector<std::pair<std::vector<std::int64_t>, CameraEffects>> plannedFullFrames_;
    std::optional<std::filesystem::path> helper_;
    // The helpers running, to be stopped when the warm-up ends.
    std::set<WarmUpHelperProcess*> helpers_;
    std::vector<std::thread> threads_;
};

}  // namespace mirel::engine
