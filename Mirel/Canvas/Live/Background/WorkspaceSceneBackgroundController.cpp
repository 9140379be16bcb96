/*
 * Keeps a scene's background, and for skies its lighting, in line with the settings passed to
 * update(). Each mode first stops the work of the others; colours are set at once, while
 * gradients, media frames and skies can arrive later through callbacks. Those callbacks reach the
 * controller through `self_` and take effect only if they still match the last recorded settings,
 * raster size, file or sky key. applySky() saves the scene's lighting before replacing it, and
 * restoreLighting() puts it back. `isCurrentContentSettled_` records whether the requested content
 * has reached its final state.
 */
#include "Mirel/Canvas/Live/Background/WorkspaceSceneBackgroundController.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveGradientController.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundRasterSize.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentInstaller.h"
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"
#include "Mirel/Canvas/Live/WeakOwnerCallback.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::canvas {

namespace {

using scene::SceneBackgroundMode;

engine::Color srgbColor(const scene::SceneBackgroundColor& color) {
    return engine::Color::fromSRGB(static_cast<float>(color.red), static_cast<float>(color.green),
                                   static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

bool isMediaMode(SceneBackgroundMode mode) {
    return mode == SceneBackgroundMode::image || mode == SceneBackgroundMode::desktopImage ||
           mode == SceneBackgroundMode::video;
}

}  // namespace

// `self_` is a shared cell holding this object's address; callbacks made with weakly() go through
// it instead of capturing `this`. The sky factory is shared because background jobs keep their own
// reference to it, and a null one is replaced by a new factory.
WorkspaceSceneBackgroundController::WorkspaceSceneBackgroundController(
    WorkspaceSceneWorkScheduling& scheduler, std::shared_ptr<WorkspaceSceneSkyFactory> skyFactory,
    AudioOutputFactory audioOutput)
    : scheduler_(scheduler),
      audioOutput_(std::move(audioOutput)),
      gradientController_(
          std::make_unique<WorkspaceSceneBackgroundProgressiveGradientController>(scheduler)),
      skyFactory_(skyFactory ? std::move(skyFactory)
                             : std::make_shared<WorkspaceSceneSkyFactory>()),
      self_(std::make_shared<WorkspaceSceneBackgroundController*>(this)) {}

// The cell is emptied before the requests are cancelled, so that a callback still on its way, or
// set off by the cancelling, finds no controller to call.
WorkspaceSceneBackgroundController::~WorkspaceSceneBackgroundController() {
    *self_ = nullptr;
    cancelGradientRequest();
    cancelSkyRequest();
}

// Built on first use, so even a call that only wants to deactivate media creates it; reset()
// therefore tests the pointer instead of calling this.
WorkspaceSceneBackgroundMediaController& WorkspaceSceneBackgroundController::mediaController() {
    if (!mediaController_) {
        mediaController_ = std::make_unique<WorkspaceSceneBackgroundMediaController>(
            scheduler_,
            weakly(self_,
                   [](WorkspaceSceneBackgroundController& controller,
                      std::shared_ptr<engine::Image> frame, const WorkspaceSceneProjectFile& file,
                      const scene::SceneBackgroundMediaReference& reference) {
                       controller.installMediaFrame(std::move(frame), file, reference);
                   }),
            weakly(self_,
                   [](WorkspaceSceneBackgroundController& controller) {
                       controller.mediaStateDidChange();
                   }),
            audioOutput_);
    }
    return *mediaController_;
}

// The const_cast is needed because mediaController() may have to build the controller. A sky
// counts as running from the moment it is requested, the debounce delay included, until it arrives
// or is cancelled.
bool WorkspaceSceneBackgroundController::requiresContinuousFrames() const {
    auto& media = const_cast<WorkspaceSceneBackgroundController*>(this)->mediaController();
    return media.requiresContinuousFrames() || media.isImageDecoding() ||
           gradientController_->isRunning() || skyTask_.has_value();
}

void WorkspaceSceneBackgroundController::update(
    engine::Scene& scene, const scene::SceneBackgroundSettings& settings,
    const std::optional<WorkspaceSceneProjectFile>& mediaFile, WorkspaceSceneSize canvasSize,
    double timelineTime, bool isPlaying, std::optional<double> playbackHostTime) {
    attach(scene);
    const std::optional<WorkspaceSceneSize> rasterSize =
        WorkspaceSceneBackgroundRasterSize::preview(canvasSize);
    // Without a raster size nothing can be drawn. The recorded input is forgotten as well, so the
    // next usable size counts as a change and rebuilds the background.
    if (!rasterSize) {
        presentInvalidInput(scene);
        return;
    }
    // Has to be read before `lastSettings_` is overwritten. Entering sky mode generates at once,
    // while a change from one sky to another waits for the debounce, so that dragging a control
    // does not start a texture for each step.
    const bool immediately = !lastSettings_ || lastSettings_->mode != SceneBackgroundMode::sky;
    const bool changed = !lastSettings_ || *lastSettings_ != settings ||
                         lastMediaURL_ != mediaFile || !lastRasterSize_ ||
                         *lastRasterSize_ != *rasterSize;
    // Settled is only withdrawn on a change. A repeated call with the same input keeps the state
    // that a callback may have set in the meantime.
    if (changed) {
        isCurrentContentSettled_ = false;
        pictureChanged_ = true;
    }
    // Recorded before the switch, because the callbacks handed out there judge their results
    // against these values.
    lastSettings_ = settings;
    lastMediaURL_ = mediaFile;
    lastRasterSize_ = rasterSize;

    switch (settings.mode) {
        case SceneBackgroundMode::color:
            mediaController().deactivate();
            cancelGradientRequest();
            cancelSkyRequest();
            // Leaving sky mode has to give the scene its earlier lighting back; when no sky has
            // replaced it, this does nothing.
            restoreLighting(scene);
            if (changed) {
                scene.background = engine::Background::ofColor(srgbColor(settings.color));
            }
            isCurrentContentSettled_ = true;
            break;
        case SceneBackgroundMode::linear:
        case SceneBackgroundMode::radial:
        case SceneBackgroundMode::gradientPreset:
            mediaController().deactivate();
            cancelSkyRequest();
            restoreLighting(scene);
            // Only a change starts a gradient, as a new request cancels the running one and
            // repeated calls would keep it from finishing. The completion callback marks it
            // settled.
            if (changed) {
                requestGradient(settings, *rasterSize);
            }
            break;
        case SceneBackgroundMode::image:
        case SceneBackgroundMode::desktopImage:
        case SceneBackgroundMode::video: {
            cancelGradientRequest();
            cancelSkyRequest();
            restoreLighting(scene);
            // A missing reference or one of the wrong kind falls back to the plain colour, whereas
            // a valid reference without a file leaves the background empty. Both are final states
            // and so count as settled.
            if (!isUsable(settings)) {
                mediaController().deactivate();
                if (changed) {
                    scene.background = engine::Background::ofColor(srgbColor(settings.color));
                }
                isCurrentContentSettled_ = true;
            } else if (!mediaFile) {
                mediaController().deactivate();
                if (changed) {
                    scene.background = engine::Background{};
                }
                isCurrentContentSettled_ = true;
            } else {
                // The double dereference relies on isUsable() having ruled out both the null
                // pointer and the empty optional.
                const auto& media = **mediaSettings(settings);
                std::shared_ptr<engine::Image> frame = mediaController().update(
                    mediaFile, media, settings.color, *rasterSize, std::nullopt, std::nullopt,
                    timelineTime, isPlaying, playbackHostTime, false, 1);
                // The returned frame is installed only on a change; later frames come through
                // installMediaFrame().
                if (changed && frame) {
                    scene.background = engine::Background::ofImage(std::move(frame));
                }
                isCurrentContentSettled_ = mediaController().isCurrentPresentationSettled();
            }
            break;
        }
        case SceneBackgroundMode::sky:
            mediaController().deactivate();
            cancelGradientRequest();
            presentSky(settings.sky, immediately, scene);
            break;
        case SceneBackgroundMode::transparent:
            mediaController().deactivate();
            cancelGradientRequest();
            cancelSkyRequest();
            restoreLighting(scene);
            scene.background = engine::Background{};
            isCurrentContentSettled_ = true;
            break;
    }
    // Set after the switch, because the branches may have replaced the whole background object and
    // its intensity with it. Only a sky shown as background uses its own value.
    scene.background.intensity =
        settings.mode == SceneBackgroundMode::sky && settings.sky.useAsBackground
            ? static_cast<float>(settings.sky.backgroundIntensity)
            : 1.0F;
}

// Stops the work first, then puts the scene back while `scene_` still points to it. The scene last
// passed to update() must therefore still exist at this point.
void WorkspaceSceneBackgroundController::reset() {
    if (mediaController_) {
        mediaController_->deactivate();
    }
    cancelGradientRequest();
    cancelSkyRequest();
    installedSky_.reset();
    // The job captures the factory rather than the controller, so the cache can be cleared even if
    // the controller is destroyed meanwhile.
    scheduler_.runInBackground([factory = skyFactory_] { factory->clearCache(); });
    if (scene_ != nullptr) {
        restoreLighting(*scene_);
        clearBackground(*scene_);
    }
    scene_ = nullptr;
    lastSettings_.reset();
    lastMediaURL_.reset();
    lastRasterSize_.reset();
    isCurrentContentSettled_ = false;
}

// Only the address is kept, so a scene must live until another one is attached or reset() is
// called. On a switch the old scene gets its lighting back and an empty background. Forgetting the
// last input makes the following update() treat everything as changed, while `installedSky_` stays
// and can be applied to the new scene without generating it again.
void WorkspaceSceneBackgroundController::attach(engine::Scene& scene) {
    if (scene_ == &scene) {
        return;
    }
    if (scene_ != nullptr) {
        restoreLighting(*scene_);
        clearBackground(*scene_);
    }
    scene_ = &scene;
    lastSettings_.reset();
    lastMediaURL_.reset();
    lastRasterSize_.reset();
    lightingSnapshot_.reset();
    isCurrentContentSettled_ = false;
}

void WorkspaceSceneBackgroundController::presentInvalidInput(engine::Scene& scene) {
    mediaController().deactivate();
    cancelGradientRequest();
    cancelSkyRequest();
    restoreLighting(scene);
    clearBackground(scene);
    lastSettings_.reset();
    lastMediaURL_.reset();
    lastRasterSize_.reset();
    isCurrentContentSettled_ = false;
}

void WorkspaceSceneBackgroundController::clearBackground(engine::Scene& scene) {
    scene.background = engine::Background{};
}

// The snapshot is used up here, so a second call leaves the lighting alone and the next sky takes
// a fresh one. The probes are synchronized too, as they were given the sky's environment.
void WorkspaceSceneBackgroundController::restoreLighting(engine::Scene& scene) {
    if (!lightingSnapshot_) {
        return;
    }
    scene.lightingEnvironment = *lightingSnapshot_;
    WorkspaceSceneEnvironmentInstaller::synchronizeProbeEnvironment(*lightingSnapshot_, scene);
    lightingSnapshot_.reset();
}

void WorkspaceSceneBackgroundController::cancelGradientRequest() {
    gradientController_->cancel();
}

void WorkspaceSceneBackgroundController::requestGradient(
    const scene::SceneBackgroundSettings& settings, WorkspaceSceneSize rasterSize) {
    gradientController_->cancel();
    // Holds copies of the input it was asked for. If the settings go from A to B while A's image
    // is under way, the comparison with the last input fails and that image is dropped.
    auto current = [settings, rasterSize](const WorkspaceSceneBackgroundController& controller) {
        return controller.lastSettings_ && *controller.lastSettings_ == settings &&
               controller.lastRasterSize_ && *controller.lastRasterSize_ == rasterSize;
    };
    // A three-dimensional gradient is a panorama around the scene; the others lie flat behind it.
    const bool panorama =
        (settings.mode == SceneBackgroundMode::linear && settings.linear.isThreeDimensional) ||
        (settings.mode == SceneBackgroundMode::radial && settings.radial.isThreeDimensional);
    gradientController_->update(
        settings, rasterSize,
        weakly(self_,
               [current, panorama](WorkspaceSceneBackgroundController& controller,
                                   std::shared_ptr<engine::Image> image) {
                   // An image is shown without marking the content as settled; that is left to the
                   // second callback, once the gradient is complete.
                   if (current(controller)) {
                       controller.installBackground(std::move(image), panorama);
                   }
               }),
        weakly(self_, [current](WorkspaceSceneBackgroundController& controller) {
            if (current(controller)) {
                controller.isCurrentContentSettled_ = true;
                controller.notify();
            }
        }));
}

void WorkspaceSceneBackgroundController::installBackground(std::shared_ptr<engine::Image> image,
                                                           bool isPanorama) {
    if (scene_ != nullptr) {
        // The intensity belongs to the background object that is about to be replaced, so it is
        // carried over to the new one.
        const float intensity = scene_->background.intensity;
        if (!image) {
            scene_->background = engine::Background{};
        } else if (isPanorama && image->width() == 2 * image->height()) {
            scene_->background = engine::Background::ofEquirectangular(std::move(image));
        } else {
            scene_->background = engine::Background::ofImage(std::move(image));
        }
        scene_->background.intensity = intensity;
    }
    notify();
}

void WorkspaceSceneBackgroundController::presentSky(const scene::SceneSkyBackgroundSettings& sky,
                                                    bool immediately, engine::Scene& scene) {
    const WorkspaceSceneSkyTextureKey key = WorkspaceSceneSkyTextureKey::make(sky);
    // The texture at hand is applied again, so current intensities and uses take effect without a
    // new one. Cancelling matters when the sky goes from A to B and back before B arrives: B is no
    // longer wanted.
    if (installedSky_ && installedSky_->key == key) {
        applySky(installedSky_->value, sky, scene);
        cancelSkyRequest();
        isCurrentContentSettled_ = true;
        return;
    }
    // While the new texture is being made, the previous background and lighting stay in place to
    // avoid a gap; only the uses that are switched off are cleared right away.
    if (!sky.useAsBackground) {
        scene.background = engine::Background{};
    }
    if (!sky.useAsLighting) {
        restoreLighting(scene);
    }
    requestSky(key, immediately);
}

void WorkspaceSceneBackgroundController::applySky(const std::shared_ptr<engine::Image>& texture,
                                                  const scene::SceneSkyBackgroundSettings& sky,
                                                  engine::Scene& scene) {
    scene.background =
        sky.useAsBackground
            ? engine::Background::ofCubeMap(texture, static_cast<float>(sky.backgroundIntensity))
            : engine::Background{};
    if (!sky.useAsLighting) {
        restoreLighting(scene);
        return;
    }
    // Taken only once. When one sky follows another, the scene already carries the first sky's
    // lighting, and saving that would lose the scene's own.
    if (!lightingSnapshot_) {
        lightingSnapshot_ = scene.lightingEnvironment;
    }
    scene.lightingEnvironment =
        engine::LightingEnvironment::ofCubeMap(texture, static_cast<float>(sky.lightingIntensity));
    // The probes get the texture without `lightingIntensity`, unlike the scene's lighting
    // environment.
    WorkspaceSceneEnvironmentInstaller::synchronizeProbeEnvironment(
        engine::LightingEnvironment::ofCubeMap(texture), scene);
}

void WorkspaceSceneBackgroundController::requestSky(const WorkspaceSceneSkyTextureKey& key,
                                                    bool immediately) {
    // A request for the same key is left running. Otherwise repeated update() calls would restart
    // the debounce again and again and the texture would never be made.
    if (pendingSkyKey_ && *pendingSkyKey_ == key) {
        return;
    }
    cancelSkyRequest();
    pendingSkyKey_ = key;
    // Read after cancelSkyRequest() has raised the counter, so the number belongs to this request
    // alone.
    const std::uint64_t generation = skyGeneration_;
    // Copies of a stop_source share one state, so a stop requested through `skyTask_` is also seen
    // by the copies in the callbacks below.
    std::stop_source task;
    skyTask_ = task;
    auto generate =
        weakly(self_, [key, generation, task](WorkspaceSceneBackgroundController& controller) {
            // The debounce may run out after the request was cancelled; no job is started then.
            if (task.stop_requested()) {
                return;
            }
            auto arrive =
                weakly(controller.self_,
                       [key, generation](WorkspaceSceneBackgroundController& owner,
                                         std::optional<WorkspaceSceneSkyTexture> texture) {
                           owner.skyDidArrive(key, generation, std::move(texture));
                       });
            // The job captures the factory, key, stop source and callback but not the controller,
            // so it can run on after the controller is gone. The result is handed to the main
            // thread, where the controller's state is read and changed.
            controller.scheduler_.runInBackground(
                [factory = controller.skyFactory_, key, task, arrive] {
                    std::optional<WorkspaceSceneSkyTexture> texture =
                        factory->texture(key, task.get_token());
                    // Back without the scheduler, which may be gone by now.
                    support::postToMainThread([arrive, texture] { arrive(texture); });
                });
        });
    if (immediately) {
        generate();
    } else {
        scheduler_.performOnMainThreadAfter(kSkyDebounce, generate);
    }
}

void WorkspaceSceneBackgroundController::skyDidArrive(
    const WorkspaceSceneSkyTextureKey& key, std::uint64_t generation,
    std::optional<WorkspaceSceneSkyTexture> texture) {
    // The generation tells apart two requests for the same key: if A is cancelled and requested
    // again, the first A's result carries an old number and is refused even though the key
    // matches.
    if (!skyTask_ || skyTask_->stop_requested() || skyGeneration_ != generation ||
        !pendingSkyKey_ || !(*pendingSkyKey_ == key)) {
        return;
    }
    skyTask_.reset();
    pendingSkyKey_.reset();
    // The request is closed in any case, but the texture is used only if the recorded settings
    // still ask for this very sky and a scene is attached.
    if (lastSettings_ && lastSettings_->mode == SceneBackgroundMode::sky &&
        WorkspaceSceneSkyTextureKey::make(lastSettings_->sky) == key && scene_ != nullptr) {
        isCurrentContentSettled_ = true;
        // A missing texture also ends the wait: the content counts as settled with an empty
        // background, and nothing is stored in `installedSky_`.
        if (!texture || !texture->value) {
            clearBackground(*scene_);
            if (lastSettings_->sky.useAsLighting) {
                scene_->lightingEnvironment = engine::LightingEnvironment{};
                WorkspaceSceneEnvironmentInstaller::synchronizeProbeEnvironment({}, *scene_);
            }
        } else {
            // Stored before it is applied, so the next update() with the same key finds it and
            // makes no new request.
            installedSky_ = texture;
            applySky(texture->value, lastSettings_->sky, *scene_);
        }
    }
    notify();
}

// The counter rises even when no task is running, so a result from any earlier request is out of
// date from here on. The stop request lets a job already under way notice that it is no longer
// needed.
void WorkspaceSceneBackgroundController::cancelSkyRequest() {
    ++skyGeneration_;
    if (skyTask_) {
        skyTask_->request_stop();
        skyTask_.reset();
    }
    pendingSkyKey_.reset();
}

// Points into the `settings` passed in, so the result must not outlive them. Null means the mode
// has no media, an empty optional that none has been chosen; callers have to test both.
const std::optional<scene::SceneBackgroundMediaSettings>*
WorkspaceSceneBackgroundController::mediaSettings(
    const scene::SceneBackgroundSettings& settings) const {
    switch (settings.mode) {
        case SceneBackgroundMode::image:
            return &settings.image;
        case SceneBackgroundMode::desktopImage:
            return &settings.desktopImage;
        case SceneBackgroundMode::video:
            return &settings.video;
        default:
            return nullptr;
    }
}

// The kind has to fit the mode: an image reference in video mode is not usable, nor is a video
// reference in either of the two image modes.
bool WorkspaceSceneBackgroundController::isUsable(
    const scene::SceneBackgroundSettings& settings) const {
    const auto* media = mediaSettings(settings);
    if (media == nullptr || !media->has_value()) {
        return false;
    }
    const auto kind = (*media)->reference.kind;
    return settings.mode == SceneBackgroundMode::video
               ? kind == scene::SceneBackgroundMediaKind::video
               : kind == scene::SceneBackgroundMediaKind::image;
}

void WorkspaceSceneBackgroundController::installMediaFrame(
    std::shared_ptr<engine::Image> frame, const WorkspaceSceneProjectFile& file,
    const scene::SceneBackgroundMediaReference& reference) {
    // A frame can arrive after the mode, the reference or the file has changed. Each is compared
    // with the last recorded input, so that a frame of the previous picture does not replace the
    // current background.
    if (!lastSettings_ || !isMediaMode(lastSettings_->mode)) {
        return;
    }
    const auto* media = mediaSettings(*lastSettings_);
    if (media == nullptr || !media->has_value() || !((*media)->reference == reference) ||
        !lastMediaURL_ || !(*lastMediaURL_ == file)) {
        return;
    }
    installBackground(std::move(frame));
    isCurrentContentSettled_ = mediaController().isCurrentPresentationSettled();
}

void WorkspaceSceneBackgroundController::mediaStateDidChange() {
    // Outside a usable media mode the settled state belongs to the colour, gradient or sky being
    // shown, and a late report from the media controller must not overwrite it.
    if (lastSettings_ && isMediaMode(lastSettings_->mode) && isUsable(*lastSettings_) &&
        lastMediaURL_) {
        isCurrentContentSettled_ = mediaController().isCurrentPresentationSettled();
    }
    // A media state (decoding, composing, seeking) shows nothing new: its frames come through
    // installMediaFrame().
    notify(false);
}

}  // namespace mirel::canvas
