/*
 * Brings a scene's image lighting and reflection probe in line with the environment settings.
 * `update` compares content keys and either installs a flat colour at once, reuses what is loaded
 * or on its way, or starts a request. A request resolves pictures in the background and returns to
 * the main thread, where the result is checked against the current generation and keys before it
 * becomes the loaded state. `reapplyLighting` then copies that state into the scene unless the
 * background supplies the lighting. Reports of files that no longer decode arrive by a separate
 * path, from whichever thread found them, through a relay that can outlive the controller.
 */
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"

#include <exception>
#include <mutex>
#include <utility>

#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentImageLoader.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentInstaller.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::canvas {

namespace {

using Controller = WorkspaceSceneEnvironmentController;
using Installer = WorkspaceSceneEnvironmentInstaller;
using Key = WorkspaceSceneEnvironmentContentKey;

// A null image becomes an empty environment, so a request that succeeds without a picture installs
// no lighting and is not treated as a failure.
engine::LightingEnvironment contents(const std::shared_ptr<engine::Image>& image) {
    return image ? engine::LightingEnvironment::ofEquirectangular(image)
                 : engine::LightingEnvironment{};
}

// The probe holds its own copy of the environment, so emptying the scene's lighting alone would
// leave the old picture in the reflections.
void clearLighting(engine::Scene& scene) {
    scene.lightingEnvironment = engine::LightingEnvironment{};
    scene.lightingEnvironment.intensity = 1;
    Installer::synchronizeProbeEnvironment(engine::LightingEnvironment{}, scene);
}

}  // namespace

// A shared_ptr aliased to an empty owner points at `presets` but owns nothing: copies of it
// neither delete the object nor keep it alive.
Controller::WorkspaceSceneEnvironmentController(
    scene::EnvironmentPresetDescriptorProviding& presets, WorkspaceSceneWorkScheduling& scheduler)
    : Controller(std::shared_ptr<scene::EnvironmentPresetDescriptorProviding>(
                     std::shared_ptr<void>(), &presets),
                 scheduler) {}

// `presets` is copied into both resolvers. Moving it into one could hand the other a null pointer,
// as the order in which arguments are evaluated is unspecified. Each resolver has its own image
// loader, and a loader serves one call at a time, so preview and full loads do not wait on each
// other there.
Controller::WorkspaceSceneEnvironmentController(
    std::shared_ptr<scene::EnvironmentPresetDescriptorProviding> presets,
    WorkspaceSceneWorkScheduling& scheduler)
    : Controller(std::make_shared<WorkspaceSceneEnvironmentContentResolver>(
                     presets, std::make_unique<WorkspaceSceneEnvironmentImageLoader>(),
                     WorkspaceSceneEnvironmentContentResolver::kFullRasterSize,
                     WorkspaceSceneEnvironmentContentResolver::kFullCapacity),
                 std::make_shared<WorkspaceSceneEnvironmentContentResolver>(
                     presets, std::make_unique<WorkspaceSceneEnvironmentImageLoader>(),
                     kPreviewRasterSize, kPreviewCapacity),
                 scheduler) {}

Controller::WorkspaceSceneEnvironmentController(
    std::shared_ptr<WorkspaceSceneEnvironmentContentResolver> contentResolver,
    std::shared_ptr<WorkspaceSceneEnvironmentContentResolver> previewResolver,
    WorkspaceSceneWorkScheduling& scheduler)
    : contentResolver_(std::move(contentResolver)),
      previewResolver_(std::move(previewResolver)),
      scheduler_(scheduler),
      self_(std::make_shared<Controller*>(this)) {
    if (contentResolver_) {
        watchUnreadableFiles(*contentResolver_);
    }
    // Both arguments may be the same resolver, which then needs its handler set only once.
    if (previewResolver_ && previewResolver_ != contentResolver_) {
        watchUnreadableFiles(*previewResolver_);
    }
}

// The scheduler is reached only while the controller lives: a renderer may decode a picture again
// after the controller and its scheduler are gone.
struct Controller::UnreadableRelay {
    // Guards `scheduler`. The handler holds it while posting, so the pointer cannot be cleared
    // between the null check and the call.
    std::mutex mutex;
    WorkspaceSceneWorkScheduling* scheduler = nullptr;
};

// Both resolvers share one relay, made on the first call, so the destructor has a single pointer
// to clear.
void Controller::watchUnreadableFiles(WorkspaceSceneEnvironmentContentResolver& resolver) {
    if (!unreadableRelay_) {
        unreadableRelay_ = std::make_shared<UnreadableRelay>();
        unreadableRelay_->scheduler = &scheduler_;
    }
    const std::weak_ptr<Controller*> weak = self_;
    // The handler owns the relay but holds the controller weakly: images keep the handler after
    // the controller has gone, and must neither extend its life nor reach it through a dangling
    // pointer.
    resolver.imageLoader().setUnreadableHandler(
        [relay = unreadableRelay_, weak](const std::filesystem::path& file, bool readable) {
            const std::scoped_lock lock(relay->mutex);
            if (relay->scheduler == nullptr) {
                return;
            }
            // The weak pointer is locked on the main thread, where the controller lives, and not
            // on the reporting thread, so the controller cannot be destroyed between the lock and
            // the call.
            relay->scheduler->performOnMainThread([weak, file, readable] {
                if (const auto self = weak.lock()) {
                    (*self)->lightingFileReadabilityChanged(file, readable);
                }
            });
        });
}

void Controller::forgetUnreadableLightingFile() {
    // The exchange is the left operand, so the field is cleared even without a callback, and a
    // callback that reads `unreadableLightingFile` already sees it empty.
    if (std::exchange(unreadableLightingFile_, std::nullopt) && unreadableLightingFileChanged) {
        unreadableLightingFileChanged();
    }
}

// Only the latest unreadable file is kept. If A fails, then B, the field holds B; a later report
// that A is readable changes nothing, while one for B clears it.
void Controller::lightingFileReadabilityChanged(const std::filesystem::path& file, bool readable) {
    if (readable) {
        if (unreadableLightingFile_ == file) {
            forgetUnreadableLightingFile();
        }
        return;
    }
    // Several images can be made from one file and each reports for itself; the repeat is dropped
    // so that the callback runs once per change.
    if (unreadableLightingFile_ == file) {
        return;
    }
    unreadableLightingFile_ = file;
    if (unreadableLightingFileChanged) {
        unreadableLightingFileChanged();
    }
}

Controller::~WorkspaceSceneEnvironmentController() {
    if (unreadableRelay_) {
        // Taking the lock waits for a handler that is posting at this moment; later ones find null
        // and return. Tasks already posted are stopped by `self_` expiring. The scene keeps its
        // lighting, since nothing here touches it.
        const std::scoped_lock lock(unreadableRelay_->mutex);
        unreadableRelay_->scheduler = nullptr;
    }
    cancelLoad();
}

void Controller::update(engine::Scene& scene, const scene::SceneEnvironmentSettings& settings,
                        const std::optional<WorkspaceSceneProjectFile>& imageFile,
                        bool lightingIsOverridden) {
    // Must come first: for a new scene this runs `reset`, which would wipe the keys and flags set
    // below.
    attach(scene);
    const Key key = Key::make(settings, imageFile);
    if (!contentKey_ || *contentKey_ != key) {
        isCurrentContentSettled_ = false;
    }
    contentKey_ = key;
    lightingIsOverridden_ = lightingIsOverridden;

    if (engine::Node* simple = scene.root().childNode(Installer::kSimpleLightingNodeName, true)) {
        simple->removeFromParent();
    }
    scene.defaultLightingEnabled = settings.simpleLightingEnabled;
    // This fills the probe from the scene's present lighting. `reapplyLighting` must therefore run
    // later, to put the loaded probe picture back. With overridden lighting it returns early, and
    // the probe goes on reflecting what the scene shows.
    Installer::synchronizeReflectionProbe(settings, scene);

    if (std::optional<engine::LightingEnvironment> solid =
            Installer::solidColorContents(settings)) {
        // A stop request alone is not enough, as the older load may already have posted its
        // result; the raised generation makes that result count as stale.
        cancelLoad();
        ++generation_;
        pendingContentKey_.reset();
        forgetUnreadableLightingFile();
        loadedContentKey_ = key;
        loadedEnvironment_ = *solid;
        loadedProbeEnvironment_.reset();
        isCurrentContentSettled_ = true;
        reapplyLighting(scene);
        redraw();
        return;
    }
    if (loadedContentKey_ == key || pendingContentKey_ == key) {
        // Both keys equal `key` while a preview is installed and the full picture is still
        // loading: the content is shown but not yet settled.
        isCurrentContentSettled_ = loadedContentKey_ == key && pendingContentKey_ != key;
        reapplyLighting(scene);
        return;
    }
    // An unchanged key also gets here after a failure that left nothing loaded, so the next
    // `update` tries the load again.
    isCurrentContentSettled_ = false;
    requestEnvironment(settings, imageFile, key);
}

void Controller::reapplyLighting(engine::Scene& scene) {
    if (&scene != scene_ || lightingIsOverridden_) {
        return;
    }
    if (loadedContentKey_ == contentKey_) {
        scene.lightingEnvironment = loadedEnvironment_;
        scene.lightingEnvironment.intensity = 1;
        // Without a probe picture of its own the probe reflects the same environment as the scene.
        Installer::synchronizeProbeEnvironment(loadedProbeEnvironment_.value_or(loadedEnvironment_),
                                               scene);
    } else if (pendingContentKey_ == contentKey_) {
        // The previous lighting stays while the new content loads.
    } else {
        clearLighting(scene);
    }
}

void Controller::reset() {
    // The generation is raised and never set back to 0; otherwise a result from before the reset
    // could match a later request.
    ++generation_;
    cancelLoad();
    if (scene_ != nullptr) {
        Installer::reset(*scene_);
        scene_->defaultLightingEnabled = false;
    }
    scene_ = nullptr;
    contentKey_.reset();
    pendingContentKey_.reset();
    loadedContentKey_.reset();
    loadedEnvironment_ = engine::LightingEnvironment{};
    loadedProbeEnvironment_.reset();
    forgetUnreadableLightingFile();
    lightingIsOverridden_ = false;
    isCurrentContentSettled_ = false;
}

void Controller::attach(engine::Scene& scene) {
    if (scene_ != &scene) {
        reset();
        scene_ = &scene;
    }
}

void Controller::requestEnvironment(const scene::SceneEnvironmentSettings& settings,
                                    const std::optional<WorkspaceSceneProjectFile>& imageFile,
                                    const Key& key) {
    // Each task carries this number by value. With generation 7 in flight, a new request makes it
    // 8, and whatever returns with 7 is ignored.
    const std::uint64_t generation = ++generation_;
    cancelLoad();
    pendingContentKey_ = key;
    loadTask_.emplace();
    const std::stop_token stop = loadTask_->get_token();
    const std::weak_ptr<Controller*> weak = self_;
    WorkspaceSceneWorkScheduling& scheduler = scheduler_;

    // Every failure ends the request unless the controller is gone.
    auto fail = [weak, key, generation] {
        // Ends in the same stale check as a success, so a failure reported by a superseded request
        // changes nothing.
        if (const auto self = weak.lock()) {
            (*self)->completeEnvironmentRequest(key, generation, nullptr, nullptr, false);
        }
    };
    auto full = [weak, key, generation, stop, settings, imageFile, fail, &scheduler,
                 resolver = contentResolver_] {
        // Everything is captured by value except the scheduler, which must outlive the tasks. The
        // shared resolver stays alive for this work even if the controller is destroyed meanwhile.
        scheduler.runInBackground([=, &scheduler] {
            std::shared_ptr<engine::Image> image;
            std::shared_ptr<engine::Image> probe;
            bool resolved = true;
            // Image and probe picture succeed or fail together: an exception from the probe also
            // discards an image already resolved. The flag carries the outcome to the main thread.
            try {
                image = resolver->image(settings, imageFile, stop);
                probe = resolver->reflectionProbeImage(settings, stop);
            } catch (const std::exception&) {
                resolved = false;
            }
            scheduler.performOnMainThread([=] {
                const auto self = weak.lock();
                if (!self) {
                    return;
                }
                if (!resolved || stop.stop_requested()) {
                    fail();
                    return;
                }
                (*self)->completeEnvironmentRequest(key, generation, image, probe, true);
            });
        });
    };

    // `update` has already dealt with flat linear colours, so a linear mode here has two different
    // colours, noise or a three-dimensional gradient.
    if (settings.mode != scene::SceneEnvironmentMode::linear &&
        settings.mode != scene::SceneEnvironmentMode::gradientPreset) {
        full();
        return;
    }
    scheduler.runInBackground([=, &scheduler, preview = previewResolver_] {
        std::shared_ptr<engine::Image> image;
        bool resolved = true;
        try {
            image = preview->image(settings, imageFile, stop);
        } catch (const std::exception&) {
            resolved = false;
        }
        scheduler.performOnMainThread([=, &scheduler] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            if (!resolved || stop.stop_requested()) {
                fail();
                return;
            }
            // False means the request was superseded; the chain ends here and no full load is
            // queued.
            if (!(*self)->installIntermediateEnvironment(key, generation, image)) {
                return;
            }
            // The hold spares full-size work while settings keep changing. If a preview lands at
            // 10 ms, its full load is due at 190 ms; a new request at 50 ms stops it, and only the
            // last gradient is rendered large.
            scheduler.performOnMainThreadAfter(kPreviewHold, [=] {
                if (!weak.lock()) {
                    return;
                }
                if (stop.stop_requested()) {
                    fail();
                    return;
                }
                full();
            });
        });
    });
}

// Installs the preview but leaves `pendingContentKey_` and `loadTask_` in place, so the full
// picture still passes the stale check later and the content stays unsettled.
bool Controller::installIntermediateEnvironment(const Key& key, std::uint64_t generation,
                                                std::shared_ptr<engine::Image> image) {
    if (generation != generation_ || pendingContentKey_ != key || contentKey_ != key) {
        return false;
    }
    forgetUnreadableLightingFile();
    loadedContentKey_ = key;
    loadedEnvironment_ = contents(image);
    loadedProbeEnvironment_.reset();
    if (scene_ != nullptr) {
        reapplyLighting(*scene_);
    }
    redraw();
    return true;
}

void Controller::completeEnvironmentRequest(const Key& key, std::uint64_t generation,
                                            std::shared_ptr<engine::Image> image,
                                            std::shared_ptr<engine::Image> probeImage,
                                            bool succeeded) {
    if (generation != generation_ || pendingContentKey_ != key || contentKey_ != key) {
        return;
    }
    // The request is closed before any callback runs, so an `update` made from one does not find
    // it still pending.
    loadTask_.reset();
    pendingContentKey_.reset();
    if (succeeded) {
        forgetUnreadableLightingFile();
        loadedContentKey_ = key;
        loadedEnvironment_ = contents(image);
        loadedProbeEnvironment_ = probeImage ? std::optional(contents(probeImage)) : std::nullopt;
        if (scene_ != nullptr) {
            reapplyLighting(*scene_);
        }
    } else if (loadedContentKey_ != key) {
        // A preview already installed for this key stays as the lighting when the full load fails;
        // only lighting that belongs to other content is discarded.
        discardLoadedEnvironment();
    }
    // Settled means that loading has ended, not that it succeeded; a failure sets it too, so
    // whoever waits for it is released.
    isCurrentContentSettled_ = true;
    redraw();
    if (renderStateDidChange) {
        renderStateDidChange();
    }
}

void Controller::discardLoadedEnvironment() {
    // Copied before the fields are cleared, because the comparison below needs the old source,
    // image and colour.
    const engine::LightingEnvironment old = loadedEnvironment_;
    forgetUnreadableLightingFile();
    loadedContentKey_.reset();
    loadedEnvironment_ = engine::LightingEnvironment{};
    loadedProbeEnvironment_.reset();
    if (scene_ == nullptr) {
        return;
    }
    if (lightingIsOverridden_) {
        // Touch the scene only while it still shows this controller's own old lighting.
        const bool ownLighting = old.source != engine::EnvironmentSource::none &&
                                 scene_->lightingEnvironment.source == old.source &&
                                 scene_->lightingEnvironment.image == old.image &&
                                 scene_->lightingEnvironment.color == old.color;
        if (!ownLighting) {
            return;
        }
    }
    clearLighting(*scene_);
}

// The tokens held by running tasks share the stop state, so they still see the request after the
// source is destroyed. Each caller also raises the generation or is the destructor.
void Controller::cancelLoad() {
    if (loadTask_) {
        loadTask_->request_stop();
        loadTask_.reset();
    }
}

void Controller::redraw() {
    if (requestRedraw) {
        requestRedraw();
    }
}

}  // namespace mirel::canvas
