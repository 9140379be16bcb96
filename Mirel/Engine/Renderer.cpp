#include "Mirel/Engine/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/DriverShaderCacheMarker.h"
#include "Mirel/Engine/GL/GL.h"
#include "Mirel/Engine/GL/GLContext.h"
#include "Mirel/Engine/GL/GLDriverLock.h"
#include "Mirel/Engine/GL/ResourceCache.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Passes/FramePipeline.h"
#include "Mirel/Engine/Passes/FrameScene.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Engine/Passes/FrameWarmUp.h"
#include "Mirel/Engine/Passes/SceneFrameBuilder.h"
#include "Mirel/Engine/Passes/ViewMatrices.h"
#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::engine {
namespace {

// The frame as it would look with no motion since the previous one: what on-demand rendering
// compares to tell whether anything visible changed.
FrameScene withoutMotion(FrameScene frame) {
    frame.camera.previousView = frame.camera.view;
    for (auto* list : {&frame.surfaces, &frame.overlays}) {
        for (SurfaceDraw& surface : *list) {
            surface.previousWorld = surface.world;
        }
    }
    return frame;
}

bool hasMotion(const FrameScene& frame) {
    if (frame.camera.previousView != frame.camera.view) {
        return true;
    }
    for (const SurfaceDraw& surface : frame.surfaces) {
        if (surface.previousWorld != surface.world) {
            return true;
        }
    }
    return false;
}

bool samplesAny(const SurfaceMaterial& material, const std::vector<const GLTexture*>& textures) {
    for (const SurfaceMap* map :
         {&material.baseColourMap, &material.metalnessMap, &material.roughnessMap,
          &material.occlusionMap, &material.normalMap, &material.emissionMap}) {
        if (map->texture != nullptr &&
            std::find(textures.begin(), textures.end(), map->texture) != textures.end()) {
            return true;
        }
    }
    return false;
}

// The window pixels a frame can differ in from the last one drawn when it equals that frame but
// for the contents of the `changed` textures: the union of the screen bounds of the surfaces
// that sample them (the corners of each one's bounding box, with a pixel of margin for
// rounding). Nothing when that cannot be told: a changed texture drawn by the background or an
// overlay, a surface without bounds or reaching behind the camera's plane.
std::optional<PixelRect> changedPixels(const FrameScene& frame,
                                       const std::vector<const GLTexture*>& changed,
                                       const ViewMatrices& view) {
    if (std::find(changed.begin(), changed.end(), frame.background.texture) != changed.end()) {
        return std::nullopt;
    }
    for (const SurfaceDraw& overlay : frame.overlays) {
        if (samplesAny(overlay.material, changed)) {
            return std::nullopt;
        }
    }
    float left = std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::max();
    float right = std::numeric_limits<float>::lowest();
    float top = std::numeric_limits<float>::lowest();
    for (const SurfaceDraw& s : frame.surfaces) {
        if (!samplesAny(s.material, changed)) {
            continue;
        }
        if (s.bounds.isEmpty() || !s.bounds.isFinite()) {
            return std::nullopt;
        }
        for (const Vector3& corner : s.bounds.corners()) {
            const Vector3 world = s.world.transformPoint(corner);
            const Vector4 clip = view.viewProjection * Vector4{world.x, world.y, world.z, 1};
            if (!(clip.w > 1e-6f)) {
                return std::nullopt;
            }
            const float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(view.width);
            const float y = (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(view.height);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                return std::nullopt;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            bottom = std::min(bottom, y);
            top = std::max(top, y);
        }
    }
    if (left > right) {
        return PixelRect{};  // no surface samples them: nothing drawn differs
    }
    // Within the frame before converting, so a bound far outside it cannot overflow.
    const auto pixel = [](float value, float limit) {
        return static_cast<int>(std::clamp(value, -1.0f, limit + 1));
    };
    const int x0 = pixel(std::floor(left) - 1, static_cast<float>(view.width));
    const int y0 = pixel(std::floor(bottom) - 1, static_cast<float>(view.height));
    const int x1 = pixel(std::ceil(right) + 1, static_cast<float>(view.width));
    const int y1 = pixel(std::ceil(top) + 1, static_cast<float>(view.height));
    return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

// Threads that build a new home's driver code ahead of a frame: enough for the distinct
// variants of a scene to be built about at once, leaving cores to the frame's own thread.
int warmUpThreadCount() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 2, 1, 12);
}

// Whether an environment will light a frame, before it is resolved.
bool expectsEnvironment(const LightingEnvironment& environment) {
    switch (environment.source) {
        case EnvironmentSource::none:
            return false;
        case EnvironmentSource::color:
            return true;
        default:
            return environment.image != nullptr;
    }
}

// The environment `environment` would be prefiltered from, when its pixels are known.
std::optional<WarmUpEnvironment> warmUpEnvironment(const LightingEnvironment& environment,
                                                   const FrameSnapshot& snapshot) {
    WarmUpEnvironment described;
    if (environment.source == EnvironmentSource::color) {
        return described;
    }
    if (environment.source == EnvironmentSource::none || !environment.image) {
        return std::nullopt;
    }
    std::shared_ptr<const ImageData> data;
    for (const FrameSnapshot::ImageUse& use : snapshot.images) {
        if (use.image == environment.image) {
            data = use.data;
        }
    }
    if (!data) {
        data = environment.image->snapshot().data;
    }
    if (!data || data->width <= 0 || data->height <= 0) {
        return std::nullopt;
    }
    described.kind = data->isCubeMap() ? EnvironmentPrefilterSource::Kind::cube
                                       : EnvironmentPrefilterSource::Kind::equirectangular;
    described.source = environment.image->releasesPixelsOncePrefiltered()
                           ? StandInTexture::ofLightingOnly(*data)
                           : StandInTexture::of(*data);
    described.radiancePowerOfTwo = GLTexture::isPowerOfTwoSide(
        EnvironmentPrefilter::radianceSize(described.kind, data->width));
    return described;
}

// The environments a frame of `snapshot` may prefilter: the scene's and its probes'.
std::vector<WarmUpEnvironment> warmUpEnvironments(const FrameSnapshot& snapshot) {
    std::vector<WarmUpEnvironment> environments;
    if (auto described = warmUpEnvironment(snapshot.lightingEnvironment, snapshot)) {
        environments.push_back(*described);
    }
    for (const FrameSnapshotNode& node : snapshot.nodes) {
        if (node.reflectionProbe && !node.overlay) {
            if (auto described = warmUpEnvironment(node.reflectionProbe->environment, snapshot)) {
                environments.push_back(*described);
            }
        }
    }
    return environments;
}

// The environments most scenes are lit by: high-dynamic-range images (decoded and kept as half
// floats) whose sides are powers of two.
std::vector<WarmUpEnvironment> likelyEnvironments() {
    WarmUpEnvironment image;
    image.kind = EnvironmentPrefilterSource::Kind::equirectangular;
    // A preset's picture, which only lights: its base level alone.
    image.source = StandInTexture{GL_RGBA16F, GLTexture::Kind::texture2D, true, true, false};
    image.radiancePowerOfTwo = true;
    return {image};
}

bool expectsProbe(const FrameSnapshot& snapshot) {
    return std::any_of(snapshot.nodes.begin(), snapshot.nodes.end(), [](const auto& node) {
        return node.reflectionProbe && !node.overlay &&
               expectsEnvironment(node.reflectionProbe->environment);
    });
}

}  // namespace

class Renderer::Implementation {
public:
    explicit Implementation(Context mode) {
        if (mode == Context::ownHeadless) {
            context_ = std::make_unique<GLContext>();
        }
        Current current(*this);
        checkVersion();
        // In a home whose driver cache lacks our shader code, threads of their own build it
        // ahead of the frames; they make their contexts while this renderer makes its own, then
        // build the prefilter's code for the environments most scenes have.
        marker_ =
            std::make_unique<DriverShaderCacheMarker>(DriverShaderCacheMarker::forCurrentContext());
        if (!marker_->isPresent()) {
            auto helper = warmUpHelperExecutable();
            warmUp_ = helper ? std::make_unique<FrameWarmUp>(warmUpHelperCount(), std::move(helper))
                             : std::make_unique<FrameWarmUp>(warmUpThreadCount());
            likelyEnvironments_ = warmUp_->submit(warmUp_->planEnvironments(likelyEnvironments()));
        } else {
            // The cache was filled since the start (another instance): none is needed.
            stopWarmUpHelpersStartedAhead();
        }
        pipeline_ = std::make_unique<FramePipeline>();
        resources_ = std::make_unique<ResourceCache>(pipeline_->environmentPrefilter());
        builder_ = std::make_unique<SceneFrameBuilder>(*resources_);
        if (context_) {
            worker_ = std::thread([this] { work(); });
        }
    }

    ~Implementation() {
        {
            std::lock_guard lock(jobsMutex_);
            stopping_ = true;
        }
        jobsChanged_.notify_all();
        if (worker_.joinable()) {
            worker_.join();
        }
        std::lock_guard lock(mutex_);
        warmUp_.reset();
        try {
            Current current(*this);
            builder_.reset();
            resources_.reset();
            pipeline_.reset();
        } catch (const EngineFailure&) {
            // The context is gone with its objects; nothing is left to release.
        }
    }

    ImageData renderImage(const FrameSnapshot& snapshot, const RenderRequest& request) {
        std::lock_guard lock(mutex_);
        remakeEnvironmentPixels(snapshot);
        Current current(*this);
        draw(snapshot, request, 0);
        ImageData image;
        image.width = request.width;
        image.height = request.height;
        image.format = request.format;
        image.bytes = pipeline_->readBack();
        return image;
    }

    void render(const FrameSnapshot& snapshot, const RenderRequest& request, unsigned framebuffer) {
        std::lock_guard lock(mutex_);
        remakeEnvironmentPixels(snapshot);
        Current current(*this);
        draw(snapshot, request, framebuffer);
    }

    void upload(const Image& image) {
        std::lock_guard lock(mutex_);
        Current current(*this);
        resources_->texture(image);
    }

    void prepare(const Scene& scene, std::function<void(std::exception_ptr)> completion) {
        const Node* camera = scene.pointOfView();
        std::shared_ptr<const FrameSnapshot> snapshot;
        if (camera != nullptr && camera->camera) {
            snapshot = std::make_shared<const FrameSnapshot>(FrameSnapshot::take(scene, *camera));
        } else {
            // Without a camera, upload what the tree holds through a stand-in view.
            Node standIn;
            standIn.camera.emplace();
            snapshot = std::make_shared<const FrameSnapshot>(FrameSnapshot::take(scene, standIn));
        }
        auto job = [this, snapshot, completion = std::move(completion)] {
            std::exception_ptr failure;
            try {
                std::lock_guard lock(mutex_);
                remakeEnvironmentPixels(*snapshot);
                Current current(*this);
                resources_->beginFrame();
                builder_->resolve(*snapshot, SceneFrameBuilder::MotionHistory::keep);
                glFinish();
            } catch (...) {
                failure = std::current_exception();
            }
            if (completion) {
                completion(failure);
            }
        };
        if (!context_) {
            job();
            return;
        }
        {
            std::lock_guard lock(jobsMutex_);
            jobs_.push_back(std::move(job));
        }
        jobsChanged_.notify_one();
    }

    // Whether the next frame is due whatever the scene holds.
    bool displayIsDue(const RenderRequest& request) const {
        std::lock_guard lock(mutex_);
        return displayIsDueLocked(request);
    }

    bool needsDisplay(const FrameSnapshot& snapshot, const RenderRequest& request) {
        std::lock_guard lock(mutex_);
        if (displayIsDueLocked(request)) {
            return true;
        }
        remakeEnvironmentPixels(snapshot);
        Current current(*this);
        const std::uint64_t uploadsBefore = resources_->uploadCount();
        const FrameScene frame =
            withoutMotion(builder_->resolve(snapshot, SceneFrameBuilder::MotionHistory::keep));
        return resources_->uploadCount() != uploadsBefore || !(frame == *lastFrame_);
    }

    std::optional<std::array<int, 4>> lastRedrawnPart() const {
        std::lock_guard lock(mutex_);
        const std::optional<PixelRect>& part = pipeline_->lastRedrawn();
        if (!part) {
            return std::nullopt;
        }
        return std::array<int, 4>{part->x, part->y, part->width, part->height};
    }

    void finish() {
        std::lock_guard lock(mutex_);
        Current current(*this);
        glFinish();
    }

    void setNeedsDisplay() {
        std::lock_guard lock(mutex_);
        pendingDisplay_ = true;
    }
    bool rendersContinuously() const {
        std::lock_guard lock(mutex_);
        return continuous_;
    }
    void setRendersContinuously(bool continuous) {
        std::lock_guard lock(mutex_);
        continuous_ = continuous;
    }
    void resetTemporalState() {
        std::lock_guard lock(mutex_);
        builder_->forgetMotion();
        previousTime_.reset();
    }

    bool preparePictureBackground() {
        std::lock_guard lock(mutex_);
        if (!lastFrame_ || preparedPictures_ >= kPreparedPictureKinds) {
            return !lastFrame_;
        }
        Current current(*this);
        // The picture textures backgrounds use, each sampled in a shader state of its own by the
        // background and by the surfaces drawn after it: 8-bit sRGB pictures (gradients,
        // wallpapers), half-float ones (images) and streamed 8-bit ones (videos), with sides that
        // are not powers of two, as most pictures' are not. One is drawn as the last frame's
        // background in small images of the pipeline's own, so the step costs the shader builds
        // and not the painting of a full frame, and the last frame's image stays as it was.
        const int kind = preparedPictures_++;
        const auto picture = Image::make(
            placeholderPicture(kind == 1 ? PixelFormat::rgba16Float : PixelFormat::rgba8SRGB));
        if (kind == 2) {
            // A second version is uploaded as a stream.
            resources_->texture(*picture);
            picture->replace(placeholderPicture(PixelFormat::rgba8SRGB));
        }
        FrameRequest request = lastRequest_;
        request.elapsed = -1;
        FrameScene frame = *lastFrame_;
        frame.background.kind = FrameBackground::Kind::image;
        frame.background.texture = resources_->texture(*picture);
        pipeline_->rehearse(frame, request);
        glFinish();
        // The next frame's exposure starts from its own picture, not from this one.
        previousTime_.reset();
        return preparedPictures_ < kPreparedPictureKinds;
    }

private:
    bool displayIsDueLocked(const RenderRequest& request) const {
        return continuous_ || pendingDisplay_ || !lastFrame_ || lastHadMotion_ || lastAdapting_ ||
               request.width != lastWidth_ || request.height != lastHeight_;
    }

    static ImageData placeholderPicture(PixelFormat format) {
        ImageData data;
        data.width = 6;
        data.height = 3;
        data.format = format;
        data.bytes.assign(bytesPerPixel(format) * 6 * 3, 0);
        return data;
    }

    // Makes the renderer's own context current for a scope (nothing for a borrowed context),
    // drawing under the driver's shared hold.
    class Current {
    public:
        explicit Current(Implementation& owner) : owner_(owner) {
            if (owner_.context_) {
                owner_.context_->makeCurrent();
            }
        }
        ~Current() {
            if (owner_.context_) {
                owner_.context_->release();
            }
        }
        Current(const Current&) = delete;
        Current& operator=(const Current&) = delete;

    private:
        const GLDriverScope drawing_;
        Implementation& owner_;
    };

    static void checkVersion() {
        GLint major = 0;
        GLint minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        if (major * 10 + minor < 33) {
            throw EngineFailure("graphics_unavailable",
                                "The graphics system does not offer OpenGL 3.3.");
        }
    }

public:
    static const Node& cameraNode(const Scene& scene, const RenderRequest& request) {
        const Node* node =
            request.pointOfView != nullptr ? request.pointOfView : scene.pointOfView();
        if (node == nullptr || !node->camera) {
            throw EngineFailure("invalid_camera", "The scene has no camera to render through.");
        }
        return *node;
    }

    static void validate(const RenderRequest& request) {
        if (request.width <= 0 || request.height <= 0 || request.width > kMaximumImageSide ||
            request.height > kMaximumImageSide) {
            throw EngineFailure("invalid_render_request",
                                "An image of " + std::to_string(request.width) + " x " +
                                    std::to_string(request.height) +
                                    " pixels cannot be rendered; each side must be 1 to " +
                                    std::to_string(kMaximumImageSide) + " pixels.");
        }
        if (request.format != PixelFormat::rgba8SRGB &&
            request.format != PixelFormat::rgba16Float) {
            throw EngineFailure("invalid_render_request",
                                "Rendered images are 8-bit sRGB or 16-bit float.");
        }
    }

private:
    // Decodes again, before the driver is held, the environment pictures the frame will upload.
    void remakeEnvironmentPixels(const FrameSnapshot& snapshot) {
        std::vector<const LightingEnvironment*> environments{&snapshot.lightingEnvironment};
        for (const FrameSnapshotNode& node : snapshot.nodes) {
            if (node.reflectionProbe) {
                environments.push_back(&node.reflectionProbe->environment);
            }
        }
        resources_->remakeEnvironmentPixels(environments);
    }

    void draw(const FrameSnapshot& snapshot, const RenderRequest& request, unsigned framebuffer) {
        validate(request);
        resources_->beginFrame();
        FrameRequest frameRequest;
        frameRequest.width = request.width;
        frameRequest.height = request.height;
        const Multisampling samples =
            request.multisampling.value_or(snapshot.camera.effects.multisampling);
        frameRequest.samples = static_cast<int>(samples);
        frameRequest.format = request.format == PixelFormat::rgba16Float
                                  ? FrameTargets::OutputFormat::float16
                                  : FrameTargets::OutputFormat::srgb8;
        frameRequest.elapsed = previousTime_ && request.time >= *previousTime_
                                   ? static_cast<float>(request.time - *previousTime_)
                                   : -1.0f;
        frameRequest.targetFramebuffer = framebuffer;
        frameRequest.multisampledSceneBudget = request.multisampledSceneBudget;
        const int cameraSamples = static_cast<int>(snapshot.camera.effects.multisampling);
        const FrameScene frame =
            warmUp_ ? resolveWarmingUp(snapshot, frameRequest, cameraSamples)
                    : builder_->resolve(snapshot, SceneFrameBuilder::MotionHistory::advance);
        frameRequest.changedPixels = changedSinceLastFrame(frame, frameRequest);
        pipeline_->draw(frame, frameRequest);
        if (pipeline_->lastRedrawn()) {
            support::PerformanceTrace::mark("renderer.frame.partial");
        }
        if (warmUp_ && frameRequest.samples == cameraSamples && !lastWarmUpPlanned_ &&
            warmUp_->isIdle()) {
            // A frame at the camera's own quality that needed nothing new, with nothing left to
            // build: this scene's frames draw with what the driver has.
            if (!markerRequested_) {
                marker_->write();
            }
            // Its threads end their contexts, which needs the driver.
            const GLDriverPause pause;
            warmUp_.reset();
        }
        lastRequest_ = frameRequest;
        resources_->endFrame();
        previousTime_ = request.time;
        lastFrame_ = withoutMotion(frame);
        lastHadMotion_ = hasMotion(frame);
        lastAdapting_ =
            frame.camera.effects.wantsHDR && frame.camera.effects.wantsExposureAdaptation;
        lastWidth_ = request.width;
        lastHeight_ = request.height;
        pendingDisplay_ = false;
    }

    // Where `frame` can differ from the last frame drawn, when it shows the same scene through
    // the same camera at the same size and only textures' pixels changed since (a screen's
    // video frame); nothing when anything else may have changed. The changes are taken in any
    // case, so the next frame compares with this one.
    std::optional<PixelRect> changedSinceLastFrame(const FrameScene& frame,
                                                   const FrameRequest& request) {
        const ResourceCache::Changes changes = resources_->takeChanges();
        if (!lastFrame_ || pendingDisplay_ || changes.other || lastHadMotion_ || lastAdapting_ ||
            hasMotion(frame) || request.width != lastRequest_.width ||
            request.height != lastRequest_.height || request.samples != lastRequest_.samples ||
            request.format != lastRequest_.format ||
            request.targetFramebuffer != lastRequest_.targetFramebuffer ||
            request.multisampledSceneBudget != lastRequest_.multisampledSceneBudget ||
            !(frame == *lastFrame_)) {
            return std::nullopt;
        }
        return changedPixels(
            frame, changes.textures,
            ViewMatrices::resolve(frame, request.width, request.height, pipeline_->depthMapping()));
    }

    // Resolves the frame while warm-up threads build the driver code of its surfaces (at its
    // own samples and at the camera's) and of its full-image passes, then waits for those at its
    // own samples; the others go on while it draws, for the frames at the camera's quality.
    FrameScene resolveWarmingUp(const FrameSnapshot& snapshot, const FrameRequest& request,
                                int cameraSamples) {
        std::vector<int> sampleCounts = {request.samples};
        if (cameraSamples != request.samples) {
            sampleCounts.push_back(cameraSamples);
        }
        // Environments are prefiltered after the surfaces are resolved: their rehearsals start
        // first, and the prefilter waits for them while the surfaces' rehearsals go on.
        const std::vector<WarmUpEnvironment> prefiltered = warmUpEnvironments(snapshot);
        auto environments = warmUp_->planEnvironments(prefiltered);
        std::size_t planned = environments.size();
        const int environmentBatch = warmUp_->submit(std::move(environments));
        // Threads still making their contexts would make the frame wait for their start as well:
        // until one of them is ready a frame builds its own surfaces' code, as without them (the
        // first frames, under the loading overlay, are drawn before the scene has its
        // environment, with code no later frame uses).
        const bool deferred = !warmUp_->isReady();
        FrameScene frame = builder_->resolve(
            snapshot, SceneFrameBuilder::MotionHistory::advance, [&](const FrameScene& partial) {
                if (!deferred) {
                    auto plan = warmUp_->planSurfaces(
                        partial, expectsEnvironment(snapshot.lightingEnvironment),
                        expectsProbe(snapshot), request, sampleCounts);
                    planned += plan.size();
                    submitBySamples(std::move(plan), request.samples, FrameWarmUp::Order::last);
                }
                if (!prefiltered.empty()) {
                    const support::PerformanceTraceSpan traced("renderer.warmup.environment");
                    // The warm-up's threads draw and copy meanwhile.
                    const GLDriverPause pause;
                    warmUp_->wait(likelyEnvironments_, kWarmUpBound);
                    warmUp_->wait(environmentBatch, kWarmUpBound);
                }
            });
        if (!deferred) {
            auto plan = warmUp_->planFullFrame(frame, request, sampleCounts);
            planned += plan.size();
            // This frame's tone mapping is needed before the camera's samples' surfaces.
            submitBySamples(std::move(plan), request.samples, FrameWarmUp::Order::first);
            if (planned > 0 && !markerRequested_) {
                // Written by the warm-up once it has drawn all it was given without a failure.
                markerRequested_ = true;
                warmUp_->whenAllDrawn([marker = *marker_] { marker.write(); });
            }
        }
        lastWarmUpPlanned_ = planned > 0 || deferred;
        auto& batches = batchesBySamples_[request.samples];
        if (!batches.empty()) {
            const support::PerformanceTraceSpan traced("renderer.warmup.wait");
            const GLDriverPause pause;
            for (const int batch : batches) {
                warmUp_->wait(batch, kWarmUpBound);
            }
            batches.clear();
        }
        return frame;
    }

    // Submits the rehearsals at `samples` (placed as `order` says) and then the others, each as a
    // batch the frames at its samples wait for.
    void submitBySamples(std::vector<WarmUpFrame> plan, int samples, FrameWarmUp::Order order) {
        std::vector<WarmUpFrame> now;
        std::map<int, std::vector<WarmUpFrame>> later;
        for (WarmUpFrame& rehearsal : plan) {
            if (rehearsal.request.samples == samples) {
                now.push_back(std::move(rehearsal));
            } else {
                later[rehearsal.request.samples].push_back(std::move(rehearsal));
            }
        }
        if (const int batch = warmUp_->submit(std::move(now), order); batch != 0) {
            batchesBySamples_[samples].push_back(batch);
        }
        for (auto& [count, rehearsals] : later) {
            if (const int batch = warmUp_->submit(std::move(rehearsals)); batch != 0) {
                batchesBySamples_[count].push_back(batch);
            }
        }
    }

    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(jobsMutex_);
                jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    mutable std::mutex mutex_;
    std::unique_ptr<GLContext> context_;
    std::unique_ptr<FramePipeline> pipeline_;
    std::unique_ptr<ResourceCache> resources_;
    std::unique_ptr<SceneFrameBuilder> builder_;
    std::optional<double> previousTime_;
    std::optional<FrameScene> lastFrame_;
    FrameRequest lastRequest_;
    bool lastHadMotion_ = false;
    bool lastAdapting_ = false;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
    bool pendingDisplay_ = true;
    bool continuous_ = false;
    static constexpr int kPreparedPictureKinds = 3;
    std::unique_ptr<DriverShaderCacheMarker> marker_;
    // Absent once the driver's cache is known to hold our code.
    std::unique_ptr<FrameWarmUp> warmUp_;
    bool lastWarmUpPlanned_ = false;
    // Set once the warm-up was asked to write the marker when it has drawn all it was given: the
    // driver's cache then holds a frame's code at every quality it is drawn at, and later starts
    // build nothing ahead (a start that ends before then builds the rest as it draws).
    bool markerRequested_ = false;
    // The batches of rehearsals not yet waited for, by the samples of the frames that need them.
    std::map<int, std::vector<int>> batchesBySamples_;
    int likelyEnvironments_ = 0;
    // A frame waits for its warm-up at most this long, then builds what is left itself.
    static constexpr std::chrono::seconds kWarmUpBound{5};
    int preparedPictures_ = 0;

    std::mutex jobsMutex_;
    std::condition_variable jobsChanged_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

Renderer::Renderer(Context context) : implementation_(std::make_unique<Implementation>(context)) {}
Renderer::~Renderer() = default;

ImageData Renderer::renderImage(const Scene& scene, const RenderRequest& request) {
    Implementation::validate(request);
    return implementation_->renderImage(snapshot(scene, request), request);
}
ImageData Renderer::renderImage(const FrameSnapshot& snapshot, const RenderRequest& request) {
    return implementation_->renderImage(snapshot, request);
}
FrameSnapshot Renderer::snapshot(const Scene& scene, const RenderRequest& request) {
    return FrameSnapshot::take(scene, Implementation::cameraNode(scene, request));
}
bool Renderer::isHeadlessAvailable() {
    static const bool available = [] {
        const support::PerformanceTraceSpan traced("renderer.probe");
        try {
            // Its queries are work on the driver too, beside the renderers drawing on threads.
            const GLDriverScope driver;
            GLContext context;
            GLContext::MakeCurrent current(context);
            GLint major = 0;
            GLint minor = 0;
            glGetIntegerv(GL_MAJOR_VERSION, &major);
            glGetIntegerv(GL_MINOR_VERSION, &minor);
            return major * 10 + minor >= 33;
        } catch (const EngineFailure&) {
            return false;
        }
    }();
    return available;
}
void Renderer::render(const Scene& scene, const RenderRequest& request, unsigned framebuffer) {
    Implementation::validate(request);
    implementation_->render(snapshot(scene, request), request, framebuffer);
}
void Renderer::prepare(const Scene& scene, std::function<void(std::exception_ptr)> completion) {
    implementation_->prepare(scene, std::move(completion));
}
void Renderer::upload(const Image& image) {
    implementation_->upload(image);
}
bool Renderer::needsDisplay(const Scene& scene, const RenderRequest& request) {
    if (implementation_->displayIsDue(request)) {
        return true;
    }
    return implementation_->needsDisplay(snapshot(scene, request), request);
}
bool Renderer::needsDisplay(const FrameSnapshot& snapshot, const RenderRequest& request) {
    return implementation_->needsDisplay(snapshot, request);
}
std::optional<std::array<int, 4>> Renderer::lastRedrawnPart() const {
    return implementation_->lastRedrawnPart();
}
void Renderer::finish() {
    implementation_->finish();
}
void Renderer::setNeedsDisplay() {
    implementation_->setNeedsDisplay();
}
bool Renderer::rendersContinuously() const {
    return implementation_->rendersContinuously();
}
void Renderer::setRendersContinuously(bool continuous) {
    implementation_->setRendersContinuously(continuous);
}
void Renderer::resetTemporalState() {
    implementation_->resetTemporalState();
}
bool Renderer::preparePictureBackground() {
    return implementation_->preparePictureBackground();
}

}  // namespace mirel::engine
