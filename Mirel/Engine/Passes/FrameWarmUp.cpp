#include "Mirel/Engine/Passes/FrameWarmUp.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/GLDriverLock.h"
#include "Mirel/Engine/GL/GPUMesh.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Passes/ShadowPass.h"
#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::engine {
namespace {

// The material's maps in the order `WarmUpFrame::Maps` lists them.
std::array<SurfaceMap*, 6> warmUpMaps(SurfaceMaterial& m) {
    return {&m.baseColourMap, &m.metalnessMap, &m.roughnessMap,
            &m.occlusionMap,  &m.normalMap,    &m.emissionMap};
}

// What the driver builds a surface's code from beyond the frame's own state: the program's
// features (which maps, the shading model), the blend, depth and colour-mask state, and each
// map's texture kind and sampler state.
void appendSurfaceVariant(std::vector<std::int64_t>& key, const SurfaceDraw& s) {
    const SurfaceMaterial& m = s.material;
    const bool blended = m.blend != SurfaceMaterial::Blend::replace && (m.blended || s.opacity < 1);
    key.insert(key.end(), {static_cast<std::int64_t>(m.model), blended ? 1 : 0,
                           blended ? static_cast<std::int64_t>(m.blend) : -1, m.depthTest ? 1 : 0,
                           m.depthWrite ? 1 : 0});
    for (const bool channel : m.colourWrite) {
        key.push_back(channel ? 1 : 0);
    }
    SurfaceMaterial copy = m;
    for (const SurfaceMap* map : warmUpMaps(copy)) {
        if (map->texture == nullptr) {
            key.push_back(-1);
            continue;
        }
        const StandInTexture texture = StandInTexture::of(*map->texture);
        key.insert(key.end(), {static_cast<std::int64_t>(texture.internalFormat),
                               static_cast<std::int64_t>(texture.kind), texture.powerOfTwoWidth,
                               texture.powerOfTwoHeight, texture.mipmapped, map->wrapS, map->wrapT,
                               map->minification, map->magnification, map->backing ? 1 : 0});
    }
}

void appendTexture(std::vector<std::int64_t>& key, const std::optional<StandInTexture>& texture) {
    if (!texture) {
        key.push_back(-1);
        return;
    }
    key.insert(key.end(), {static_cast<std::int64_t>(texture->internalFormat),
                           static_cast<std::int64_t>(texture->kind), texture->powerOfTwoWidth,
                           texture->powerOfTwoHeight, texture->mipmapped});
}

std::optional<StandInTexture> standInOf(const GLTexture* texture) {
    return texture != nullptr ? std::optional(StandInTexture::of(*texture)) : std::nullopt;
}

// The surface without its GL objects, with its maps described in `maps`.
SurfaceDraw withoutGLObjects(const SurfaceDraw& s, WarmUpFrame::Maps& maps) {
    SurfaceDraw copy = s;
    copy.mesh = nullptr;
    copy.element = 0;
    const auto surfaceMaps = warmUpMaps(copy.material);
    for (size_t i = 0; i < surfaceMaps.size(); ++i) {
        maps[i] = standInOf(surfaceMaps[i]->texture);
        surfaceMaps[i]->texture = nullptr;
    }
    return copy;
}

// The resources a warm-up thread draws rehearsals with, made in its own context.
class WarmUpStandIns {
public:
    WarmUpStandIns() {
        // One triangle in the vertex layout every mesh has.
        const float positions[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
        const float texcoords[] = {0, 0, 1, 0, 0.5f, 1};
        const float tangents[] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1};
        const std::uint32_t indices[] = {0, 1, 2};
        const MeshStreams::Element element{0, 3};
        mesh_ = std::make_unique<GPUMesh>(
            MeshStreams{positions, normals, texcoords, tangents, indices, std::span(&element, 1)});
    }

    const GPUMesh& mesh() const { return *mesh_; }

    const GLTexture* texture(const std::optional<StandInTexture>& description) {
        if (!description) {
            return nullptr;
        }
        auto found = textures_.find(*description);
        if (found == textures_.end()) {
            found = textures_.emplace(*description, make(*description)).first;
        }
        return &found->second;
    }

    const PrefilteredEnvironment* environment(const std::optional<StandInTexture>& description) {
        if (!description) {
            return nullptr;
        }
        auto found = environments_.find(*description);
        if (found == environments_.end()) {
            PrefilteredEnvironment standIn;
            standIn.specular = make(*description);
            found = environments_.emplace(*description, std::move(standIn)).first;
        }
        return &found->second;
    }

private:
    // A small texture of the description; 2D ones repeat at their edges, as the pictures the
    // resource cache uploads do.
    static GLTexture make(const StandInTexture& d) {
        const int width = GLTexture::standInSide(d.powerOfTwoWidth);
        const int height = GLTexture::standInSide(d.powerOfTwoHeight);
        const int levels = d.mipmapped ? GLTexture::fullMipCount(width, height) : 1;
        if (d.kind == GLTexture::Kind::cube) {
            return GLTexture::makeCube(width, d.internalFormat, levels);
        }
        GLTexture texture = GLTexture::make2D(width, height, d.internalFormat, levels);
        texture.setWrap(GL_REPEAT, GL_REPEAT);
        return texture;
    }

    std::unique_ptr<GPUMesh> mesh_;
    std::map<StandInTexture, GLTexture> textures_;
    std::map<StandInTexture, PrefilteredEnvironment> environments_;
};

// Each rehearsal is drawn with a pipeline, so programs, of its own. The driver files the code it
// builds for a program's draw state under a key hashing that program's intermediate code, which
// it rewrites in place the first time it builds code for that program. A program that already
// built code for one state would file the code for another under a key no other process computes:
// a process that finds the code for a program's first state in the cache builds nothing, keeps
// that program untouched, and looks its other states up under the untouched program's key.
void drawRehearsal(WarmUpStandIns& standIns, const WarmUpFrame& job) {
    FramePipeline pipeline;
    if (job.prefilter) {
        const auto& [environment, step] = *job.prefilter;
        EnvironmentPrefilterSource source;
        source.kind = environment.kind;
        source.texture = standIns.texture(environment.source);
        pipeline.environmentPrefilter().rehearse(source, step, environment.radiancePowerOfTwo);
        return;
    }
    FrameScene scene = job.scene;
    const auto fill = [&standIns](std::vector<SurfaceDraw>& surfaces,
                                  const std::vector<WarmUpFrame::Maps>& maps) {
        for (size_t i = 0; i < surfaces.size() && i < maps.size(); ++i) {
            surfaces[i].mesh = &standIns.mesh();
            surfaces[i].element = 0;
            const auto surfaceMaps = warmUpMaps(surfaces[i].material);
            for (size_t m = 0; m < surfaceMaps.size(); ++m) {
                surfaceMaps[m]->texture = standIns.texture(maps[i][m]);
            }
        }
    };
    fill(scene.surfaces, job.surfaceMaps);
    fill(scene.overlays, job.overlayMaps);
    // The shadow map too is a stand-in: the driver's code for sampling it depends on whether its
    // side is a power of two, not on its size, and a full-size map on each warm-up thread would
    // hold megabytes apiece.
    for (FrameLight& light : scene.lights) {
        light.shadowMapSize = ShadowPass::standInSizeFor(light.shadowMapSize);
    }
    scene.environment = standIns.environment(job.environment);
    if (scene.probe) {
        scene.probe->environment = standIns.environment(job.probe);
    }
    scene.background.texture = standIns.texture(job.background);
    pipeline.rehearse(scene, job.request, job.passes);
    glFinish();
}

}  // namespace

StandInTexture StandInTexture::of(const GLTexture& texture) {
    return {texture.internalFormat(), texture.kind(), GLTexture::isPowerOfTwoSide(texture.width()),
            GLTexture::isPowerOfTwoSide(texture.height()), texture.levels() > 1};
}

StandInTexture StandInTexture::of(const ImageData& data) {
    return {ResourceCache::textureFormat(data.format),
            data.isCubeMap() ? GLTexture::Kind::cube : GLTexture::Kind::texture2D,
            GLTexture::isPowerOfTwoSide(data.width), GLTexture::isPowerOfTwoSide(data.height),
            GLTexture::fullMipCount(data.width, data.height) > 1};
}

StandInTexture StandInTexture::ofLightingOnly(const ImageData& data) {
    StandInTexture described = of(data);
    described.mipmapped = false;
    return described;
}

FrameWarmUp::FrameWarmUp(int threads, std::optional<std::filesystem::path> helper)
    : helper_(std::move(helper)) {
    // Counted before the first thread starts: a thread that fails at once leaves while the
    // others are still being started.
    const int count = std::max(threads, 1);
    living_ = count;
    starting_ = count;
    for (int i = 0; i < count; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

FrameWarmUp::~FrameWarmUp() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandonQueueLocked();
        // A helper drawing a rehearsal is killed rather than waited for: what it leaves unbuilt,
        // a frame builds itself.
        for (WarmUpHelperProcess* helper : helpers_) {
            helper->stop();
        }
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

WarmUpFrame FrameWarmUp::describe(const FrameScene& frame, const FrameRequest& request,
                                  int samples) const {
    WarmUpFrame rehearsal;
    rehearsal.scene.camera = frame.camera;
    rehearsal.scene.lights = frame.lights;
    rehearsal.scene.environmentIntensity = frame.environmentIntensity;
    rehearsal.scene.probe = frame.probe;
    if (rehearsal.scene.probe) {
        rehearsal.probe =
            standInOf(frame.probe->environment ? &frame.probe->environment->specular : nullptr);
        rehearsal.scene.probe->environment = nullptr;
    }
    rehearsal.request = request;
    rehearsal.request.samples = samples;
    rehearsal.request.targetFramebuffer = 0;
    rehearsal.request.multisampledSceneBudget = 0;
    return rehearsal;
}

std::vector<WarmUpFrame> FrameWarmUp::planSurfaces(const FrameScene& frame,
                                                   bool environmentExpected, bool probeExpected,
                                                   const FrameRequest& request,
                                                   std::span<const int> sampleCounts) {
    std::vector<WarmUpFrame> plan;
    if (sampleCounts.empty()) {
        return plan;
    }
    // The prefiltered specular cube every environment and probe gets.
    const StandInTexture specularCube{
        GL_R11F_G11F_B10F, GLTexture::Kind::cube,
        GLTexture::isPowerOfTwoSide(EnvironmentPrefilter::kSpecularSize),
        GLTexture::isPowerOfTwoSide(EnvironmentPrefilter::kSpecularSize),
        EnvironmentPrefilter::kSpecularLevels > 1};
    const std::optional<StandInTexture> environment =
        environmentExpected ? std::optional(specularCube) : std::nullopt;
    const bool probe = probeExpected || (frame.probe && frame.probe->environment != nullptr);
    // Whether the frame's surfaces are drawn with a shadow: each rehearsal, one surface alone,
    // is drawn so, whether or not its own surface casts, or its programs would lack the shadow.
    const int shadowingLight = ShadowPass::shadowingLight(frame);
    const bool shadowed = shadowingLight >= 0;
    const bool anyLight = !frame.lights.empty();
    for (const bool overlay : {false, true}) {
        const std::vector<SurfaceDraw>& surfaces = overlay ? frame.overlays : frame.surfaces;
        // Overlays are drawn over the finished, single-sampled image whatever the scene's samples.
        const auto counts = overlay ? sampleCounts.first(1) : sampleCounts;
        for (const SurfaceDraw& s : surfaces) {
            if (s.mesh == nullptr || s.opacity <= 0) {
                continue;
            }
            for (const int samples : counts) {
                std::vector<std::int64_t> key = {overlay,
                                                 samples,
                                                 static_cast<std::int64_t>(request.format),
                                                 environmentExpected,
                                                 probe,
                                                 shadowed,
                                                 anyLight,
                                                 frame.camera.effects.motionBlurIntensity > 0,
                                                 frame.camera.effects.wantsDepthOfField};
                appendSurfaceVariant(key, s);
                if (!planned_.insert(std::move(key)).second) {
                    continue;
                }
                WarmUpFrame rehearsal = describe(frame, request, samples);
                rehearsal.passes = FramePipeline::RehearsedPasses::surfaces;
                rehearsal.environment = environment;
                if (probe) {
                    rehearsal.scene.probe = rehearsal.scene.probe.value_or(FrameProbe{});
                    rehearsal.probe = specularCube;
                }
                WarmUpFrame::Maps maps;
                SurfaceDraw standIn = withoutGLObjects(s, maps);
                if (!overlay) {
                    standIn.castsShadow = shadowed;
                    if (shadowed) {
                        standIn.categoryMask |=
                            frame.lights[static_cast<size_t>(shadowingLight)].categoryMask;
                    }
                }
                (overlay ? rehearsal.scene.overlays : rehearsal.scene.surfaces).push_back(standIn);
                (overlay ? rehearsal.overlayMaps : rehearsal.surfaceMaps).push_back(maps);
                plan.push_back(std::move(rehearsal));
            }
        }
    }
    return plan;
}

std::vector<WarmUpFrame> FrameWarmUp::planFullFrame(const FrameScene& frame,
                                                    const FrameRequest& request,
                                                    std::span<const int> sampleCounts) {
    std::vector<WarmUpFrame> plan;
    for (const int samples : sampleCounts) {
        const std::optional<StandInTexture> background = standInOf(frame.background.texture);
        std::vector<std::int64_t> key = {samples, static_cast<std::int64_t>(request.format),
                                         static_cast<std::int64_t>(frame.background.kind)};
        appendTexture(key, background);
        const bool planned = std::any_of(
            plannedFullFrames_.begin(), plannedFullFrames_.end(), [&](const auto& entry) {
                return entry.first == key && entry.second == frame.camera.effects;
            });
        if (planned) {
            continue;
        }
        plannedFullFrames_.emplace_back(key, frame.camera.effects);
        WarmUpFrame rehearsal = describe(frame, request, samples);
        rehearsal.scene.background = frame.background;
        rehearsal.scene.background.texture = nullptr;
        rehearsal.background = background;
        plan.push_back(std::move(rehearsal));
    }
    return plan;
}

std::vector<WarmUpFrame> FrameWarmUp::planEnvironments(
    std::span<const WarmUpEnvironment> environments) {
    std::vector<WarmUpFrame> plan;
    for (const WarmUpEnvironment& environment : environments) {
        for (const auto step :
             {EnvironmentPrefilter::Step::radiance, EnvironmentPrefilter::Step::specular}) {
            // The specular step reads only the radiance cube, the same for every source.
            WarmUpEnvironment key = environment;
            if (step == EnvironmentPrefilter::Step::specular) {
                key = WarmUpEnvironment{EnvironmentPrefilterSource::Kind::colour, std::nullopt,
                                        environment.radiancePowerOfTwo};
            }
            if (!plannedEnvironments_.emplace(key, step).second) {
                continue;
            }
            WarmUpFrame rehearsal;
            rehearsal.prefilter = std::make_pair(environment, step);
            plan.push_back(std::move(rehearsal));
        }
    }
    return plan;
}

int FrameWarmUp::submit(std::vector<WarmUpFrame> rehearsals, Order order) {
    if (rehearsals.empty()) {
        return 0;
    }
    int batch = 0;
    {
        std::lock_guard lock(mutex_);
        batch = ++lastBatch_;
        if (living_ == 0 || stopping_) {
            failed_ += static_cast<int>(rehearsals.size());
            return batch;
        }
        outstanding_ += static_cast<int>(rehearsals.size());
        outstandingInBatch_[batch] = static_cast<int>(rehearsals.size());
        if (order == Order::first) {
            for (auto r = rehearsals.rbegin(); r != rehearsals.rend(); ++r) {
                queue_.emplace_front(batch, std::move(*r));
            }
        } else {
            for (WarmUpFrame& rehearsal : rehearsals) {
                queue_.emplace_back(batch, std::move(rehearsal));
            }
        }
    }
    changed_.notify_all();
    return batch;
}

bool FrameWarmUp::wait(std::chrono::steady_clock::duration bound) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [this] { return outstanding_ == 0 && !callbackRunning_; });
    return outstanding_ == 0 && !callbackRunning_ && failed_ == 0;
}

bool FrameWarmUp::wait(int batch, std::chrono::steady_clock::duration bound) {
    std::unique_lock lock(mutex_);
    const auto done = [this, batch] {
        return !outstandingInBatch_.contains(batch) && !callbackRunning_;
    };
    changed_.wait_for(lock, bound, done);
    return done() && failed_ == 0;
}

void FrameWarmUp::finishLocked(int batch, int count, bool drawn) {
    outstanding_ -= count;
    (drawn ? drawn_ : failed_) += count;
    const auto found = outstandingInBatch_.find(batch);
    if (found != outstandingInBatch_.end() && (found->second -= count) <= 0) {
        outstandingInBatch_.erase(found);
    }
}

void FrameWarmUp::abandonQueueLocked() {
    for (const auto& [batch, rehearsal] : queue_) {
        finishLocked(batch, 1, false);
    }
    queue_.clear();
}

void FrameWarmUp::whenAllDrawn(std::function<void()> done) {
    std::function<void()> due;
    {
        std::lock_guard lock(mutex_);
        whenAllDrawn_ = std::move(done);
        due = takeDueCallbackLocked();
    }
    if (due) {
        due();
    }
}

std::function<void()> FrameWarmUp::takeDueCallbackLocked() {
    if (outstanding_ == 0 && failed_ == 0 && !stopping_) {
        return std::exchange(whenAllDrawn_, nullptr);
    }
    if (failed_ > 0) {
        whenAllDrawn_ = nullptr;
    }
    return nullptr;
}

bool FrameWarmUp::isIdle() const {
    std::lock_guard lock(mutex_);
    return outstanding_ == 0;
}

bool FrameWarmUp::isReady() const {
    std::lock_guard lock(mutex_);
    return serving_ > 0 || starting_ == 0;
}

int FrameWarmUp::drawnCount() const {
    std::lock_guard lock(mutex_);
    return drawn_;
}

int FrameWarmUp::failedCount() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::optional<std::pair<int, WarmUpFrame>> FrameWarmUp::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) {
        return std::nullopt;
    }
    std::pair<int, WarmUpFrame> job = std::move(queue_.front());
    queue_.pop_front();
    return job;
}

void FrameWarmUp::finish(int batch, bool drawn) {
    // Whoever waits for the last rehearsal wakes once the callback it made due has run, and
    // finds what the callback did.
    std::function<void()> due;
    {
        std::lock_guard lock(mutex_);
        finishLocked(batch, 1, drawn);
        due = takeDueCallbackLocked();
        callbackRunning_ = static_cast<bool>(due);
    }
    if (due) {
        due();
        std::lock_guard lock(mutex_);
        callbackRunning_ = false;
    }
    changed_.notify_all();
}

void FrameWarmUp::leave() {
    std::lock_guard lock(mutex_);
    // The last thread to go gives up what is left.
    if (--living_ == 0) {
        abandonQueueLocked();
    }
    changed_.notify_all();
}

void FrameWarmUp::work() {
    if (helper_) {
        workInHelper();
        return;
    }
    std::unique_ptr<GLContext> context;
    std::unique_ptr<WarmUpStandIns> standIns;
    try {
        const GLDriverScope driver;
        context = std::make_unique<GLContext>();
        context->makeCurrent();
        standIns = std::make_unique<WarmUpStandIns>();
        std::lock_guard lock(mutex_);
        --starting_;
        ++serving_;
    } catch (const std::exception&) {
        {
            const GLDriverScope driver;
            standIns.reset();
        }
        if (context) {
            context->release();
        }
        context.reset();
        {
            std::lock_guard lock(mutex_);
            --starting_;
        }
        leave();
        return;
    }
    while (auto job = next()) {
        bool drawn = true;
        try {
            const GLDriverScope driver;
            drawRehearsal(*standIns, job->second);
        } catch (const std::exception&) {
            drawn = false;
        }
        finish(job->first, drawn);
    }
    {
        const GLDriverScope driver;
        standIns.reset();
    }
    context->release();
}

void FrameWarmUp::workInHelper() {
    // One the process started ahead is likely ready by now.
    std::unique_ptr<WarmUpHelperProcess> helper = takeWarmUpHelperStartedAhead(*helper_);
    try {
        if (!helper) {
            helper = std::make_unique<WarmUpHelperProcess>(*helper_);
        }
    } catch (const std::exception&) {
        {
            std::lock_guard lock(mutex_);
            --starting_;
        }
        leave();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            helper->stop();
        }
        helpers_.insert(helper.get());
    }
    const bool ready = helper->waitUntilReady();
    {
        std::lock_guard lock(mutex_);
        --starting_;
        serving_ += ready ? 1 : 0;
    }
    changed_.notify_all();
    if (ready) {
        while (auto job = next()) {
            const bool drawn = helper->draw(job->second);
            finish(job->first, drawn);
            if (!helper->isRunning()) {
                break;
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        helpers_.erase(helper.get());
        serving_ -= ready ? 1 : 0;
        // The last helper serving is gone while others still start: what is queued is given up,
        // so a frame waiting for it does not wait for their start as well.
        if (ready && serving_ == 0 && starting_ > 0 && !stopping_) {
            abandonQueueLocked();
        }
    }
    changed_.notify_all();
    // Killed and reaped here, before the thread ends.
    helper.reset();
    if (!isStopping()) {
        leave();
    }
}

bool FrameWarmUp::isStopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

namespace {

// The driver writes its disk cache on a thread of its own at the lowest priority (its name ends
// in "disk$0"), which the helper's next rehearsal and any other load starve: the code a helper
// built would reach the disk only once the machine idles, too late for the frames it was built
// for. After a rehearsal the helper therefore waits, for at most `bound`, until that thread has
// gone back to sleep (it is woken, so runnable, as the draw queues its writes), sleeping itself
// meanwhile so the writer gets the core.
void waitForDriverCacheWrites(std::chrono::milliseconds bound) {
    std::vector<std::filesystem::path> writers;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.find("disk$") != std::string::npos) {
            writers.push_back(it->path() / "stat");
        }
    }
    const auto writing = [](const std::filesystem::path& stat) {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the parenthesised name, which may hold spaces and parentheses.
        const std::size_t end = text.rfind(')');
        return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'S';
    };
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::any_of(writers.begin(), writers.end(), writing) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int serveWarmUpRehearsals(int socket) {
    std::unique_ptr<GLContext> context;
    std::unique_ptr<WarmUpStandIns> standIns;
    const auto start = [&] {
        try {
            context = std::make_unique<GLContext>();
            context->makeCurrent();
            standIns = std::make_unique<WarmUpStandIns>();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto draw = [&](const WarmUpFrame& rehearsal) {
        try {
            {
                const support::PerformanceTraceSpan traced("warmup.helper.draw");
                drawRehearsal(*standIns, rehearsal);
            }
            const support::PerformanceTraceSpan traced("warmup.helper.written");
            waitForDriverCacheWrites(std::chrono::milliseconds(500));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const int status = serveWarmUpRehearsalsFrom(socket, start, draw);
    // Ending the context lets the driver finish writing its cache.
    standIns.reset();
    if (context) {
        context->release();
    }
    context.reset();
    return status;
}

}  // namespace mirel::engine
