// Screen media, screen-video trim and sound, transform previews, colour and layout editing of the
// workspace device model.
#include <QUrl>
#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenVideoAudioValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceClipboardMedia.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDeviceInstance;

namespace {

constexpr const char* kPrimary = "primary";

std::string editingRequestID(std::string_view prefix) {
    return std::string(prefix) + "_" + support::makeLowercaseUUIDString();
}

const scene::SceneDeviceScreenPresentation* primaryPresentation(const SceneDeviceInstance& device) {
    const auto found = device.screenPresentations.find(kPrimary);
    return found == device.screenPresentations.end() ? nullptr : &found->second;
}

double roundedToTrimGrid(double seconds) {
    return std::round(seconds * 600.0) / 600.0;
}

}  // namespace

// The file an import reads, owned by the import from its start: a file the caller made is
// removed when the last step holding it lets go, whatever the outcome.
struct WorkspaceDeviceModel::ImportSource {
    std::filesystem::path path;
    bool removesSource = false;
    ~ImportSource() {
        if (!removesSource)
            return;
        if (WorkspaceDeviceClipboardMedia::isStagedImage(path)) {
            WorkspaceDeviceClipboardMedia::removeStagedImage(path);
        } else {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }
};

// ---- Screen media ----

bool WorkspaceDeviceModel::canImportScreenMedia(const std::string& instanceID) const {
    if (isMutating())
        return false;
    const std::vector<SceneDeviceInstance> devices = canonicalDevices();
    const auto target = std::find_if(devices.begin(), devices.end(),
                                     [&](const auto& device) { return device.id == instanceID; });
    if (target == devices.end())
        return false;
    if (const auto* presentation = primaryPresentation(*target);
        presentation && presentation->media)
        return true;
    return scene::SceneProjectCapacityPolicy::deviceScreenMediaBindingCount(devices) <
           scene::SceneProjectCapacityPolicy::kMaximumDeviceScreenMediaBindings;
}

bool WorkspaceDeviceModel::importScreenMedia(const std::filesystem::path& file,
                                             const std::string& targetInstanceID,
                                             bool removesSourceWhenFinished) {
    auto source = std::make_shared<ImportSource>();
    source->path = file.lexically_normal();
    source->removesSource = removesSourceWhenFinished;
    if (isMutating())
        return false;
    const auto kind = WorkspaceScreenMediaFile::kind(source->path);
    if (!kind) {
        present(WorkspaceScreenMediaFile::unsupportedFailure());
        return false;
    }
    const std::vector<SceneDeviceInstance> devices = canonicalDevices();
    const auto target = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
        return device.id == targetInstanceID;
    });
    if (target == devices.end()) {
        present(WorkspaceScreenMediaFile::missingTargetFailure());
        return false;
    }
    if (!canImportScreenMedia(targetInstanceID)) {
        present(WorkspaceScreenMediaFile::screenMediaCapacityFailure());
        return false;
    }
    const SceneDeviceInstance instance = *target;
    const scene::SceneDeviceScreenPresentation presentation =
        primaryPresentation(instance) ? *primaryPresentation(instance)
                                      : scene::SceneDeviceScreenPresentation::portrait();
    setFailure(std::nullopt);
    select(targetInstanceID);
    auto trims = previewTrims_;
    trims.erase(targetInstanceID);
    setPreviewTrims(std::move(trims));
    auto audio = previewAudio_;
    audio.erase(targetInstanceID);
    setPreviewAudio(std::move(audio));

    QPointer<WorkspaceDeviceModel> self(this);
    // A success selects the device that took the media.
    performMutation(true, {}, [self, source, kind, instance, presentation]() -> MutationWork {
        scene::ImportSceneDeviceScreenMediaRequest request;
        request.projectID = self->projectID_;
        request.expectedRevision = self->currentRevision();
        request.requestID = editingRequestID("device_screen_media");
        request.sourceURL = QUrl::fromLocalFile(QString::fromStdString(source->path.string()))
                                .toString(QUrl::FullyEncoded)
                                .toStdString();
        request.kind = *kind;
        request.targetInstanceID = instance.id;
        request.expectedDeviceID = instance.deviceID;
        request.screenSlotID = kPrimary;
        request.orientationPolicy = presentation.orientationPolicy;
        request.automaticFallbackOrientation = presentation.orientation;
        if (presentation.media) {
            request.mediaPresentation = presentation.media->presentation;
        } else {
            request.mediaPresentation = {.contentMode =
                                             scene::SceneBackgroundMediaContentMode::fit};
        }
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        // `source` rides along with the work, so a staged file outlives its reading.
        return MutationWork([useCases, request, source] {
            return std::vector<std::string>{
                useCases->importScreenMedia.execute(request, {}).target.instanceID};
        });
    });
    return true;
}

void WorkspaceDeviceModel::clearSelectedScreenMedia() {
    if (isMutating())
        return;
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media)
        return;
    clearScreenVideoTrimPreview(device->id, std::string(kPrimary));
    clearScreenVideoAudioPreview(device->id, std::string(kPrimary));
    scene::ClearSceneDeviceScreenMediaRequest request;
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.screenSlotID = kPrimary;
    request.expectedMediaAssetID = presentation->media->reference.assetID;
    request.requestID = editingRequestID("device_screen_media_clear");
    request.projectID = projectID_;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, {}, [self, request]() mutable -> MutationWork {
        request.expectedRevision = self->currentRevision();
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->clearScreenMedia.execute(request, {}).mutation.changedDeviceIDs;
        });
    });
}

scene::SceneDeviceScreenOrientationPolicy WorkspaceDeviceModel::selectedScreenOrientationPolicy()
    const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return scene::SceneDeviceScreenOrientationPolicy::automatic;
    const auto* presentation = primaryPresentation(*device);
    return presentation ? presentation->orientationPolicy
                        : scene::SceneDeviceScreenOrientationPolicy::automatic;
}

void WorkspaceDeviceModel::updateSelectedScreenOrientationPolicy(
    scene::SceneDeviceScreenOrientationPolicy policy) {
    if (isMutating())
        return;
    const auto device = canonicalSelectedDevice();
    if (!device || selectedScreenOrientationPolicy() == policy)
        return;
    scene::UpdateSceneDeviceScreenOrientationRequest request;
    request.projectID = projectID_;
    request.requestID = editingRequestID("device_screen_orientation");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.screenSlotID = kPrimary;
    request.orientation = policy;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, {}, [self, request]() mutable -> MutationWork {
        request.expectedRevision = self->currentRevision();
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->updateScreenOrientation.execute(request, {}).changedDeviceIDs;
        });
    });
}

std::optional<scene::SceneBackgroundMediaContentMode>
WorkspaceDeviceModel::selectedScreenContentMode() const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media)
        return std::nullopt;
    return presentation->media->presentation.contentMode;
}

void WorkspaceDeviceModel::updateSelectedScreenContentMode(
    scene::SceneBackgroundMediaContentMode mode) {
    if (isMutating())
        return;
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media ||
        presentation->media->presentation.contentMode == mode)
        return;
    scene::UpdateSceneDeviceScreenContentModeRequest request;
    request.projectID = projectID_;
    request.requestID = editingRequestID("device_screen_content_mode");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.screenSlotID = kPrimary;
    request.expectedMediaAssetID = presentation->media->reference.assetID;
    request.contentMode = mode;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, {}, [self, request]() mutable -> MutationWork {
        request.expectedRevision = self->currentRevision();
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->updateScreenContentMode.execute(request, {}).changedDeviceIDs;
        });
    });
}

// ---- Screen video trim and sound ----

ProjectOperationFailure WorkspaceDeviceModel::activeScreenVideoChangedFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice,
                                   "The active device screen video changed before inspection.",
                                   true, true, std::nullopt,
                                   "Select the device containing this video and try again.");
}

std::optional<std::string> WorkspaceDeviceModel::selectedScreenVideoIdentity() const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media ||
        presentation->media->reference.kind != scene::SceneBackgroundMediaKind::video)
        return std::nullopt;
    return device->id + '\x1f' + presentation->media->reference.assetID;
}

std::optional<WorkspaceDeviceScreenVideoSource> WorkspaceDeviceModel::selectedScreenVideoSource(
    const std::filesystem::path& projectURL) const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media ||
        presentation->media->reference.kind != scene::SceneBackgroundMediaKind::video)
        return std::nullopt;
    const auto url = screenAssetURL(*presentation->media, projectURL, screenAssetRecordsByID());
    if (!url)
        return std::nullopt;
    WorkspaceDeviceScreenVideoSource source;
    source.instanceID = device->id;
    source.expectedDeviceID = device->deviceID;
    source.screenSlotID = kPrimary;
    source.mediaAssetID = presentation->media->reference.assetID;
    source.url = *url;
    source.playback =
        presentation->media->videoPlayback.value_or(scene::SceneBackgroundVideoPlayback{});
    source.trim = presentation->videoTrim;
    source.audioVolume = presentation->videoAudioVolume;
    return source;
}

bool WorkspaceDeviceModel::matchesCurrentVideo(
    const WorkspaceDeviceScreenVideoSource& source) const {
    if (selection_->selectedInstanceID() != source.instanceID)
        return false;
    for (const auto& device : canonicalDevices()) {
        if (device.id != source.instanceID)
            continue;
        if (device.deviceID != source.expectedDeviceID)
            return false;
        const auto found = device.screenPresentations.find(source.screenSlotID);
        if (found == device.screenPresentations.end() || !found->second.media)
            return false;
        const auto& reference = found->second.media->reference;
        return reference.kind == scene::SceneBackgroundMediaKind::video &&
               reference.assetID == source.mediaAssetID;
    }
    return false;
}

namespace {

// The trim on the 1/600 s grid, checked; throws the validator's failure.
scene::SceneVideoTrimRange normalizedTrim(const scene::SceneVideoTrimRange& trim) {
    return scene::SceneVideoTrimRangeValidator::validated(
        {roundedToTrimGrid(trim.sourceStartSeconds), roundedToTrimGrid(trim.sourceEndSeconds)});
}

}  // namespace

void WorkspaceDeviceModel::previewScreenVideoTrim(
    const std::optional<scene::SceneVideoTrimRange>& trim,
    const WorkspaceDeviceScreenVideoSource& source) {
    if (!matchesCurrentVideo(source))
        return;
    std::optional<scene::SceneVideoTrimRange> shown;
    if (trim) {
        try {
            shown = normalizedTrim(*trim);
        } catch (...) {
            return;
        }
    }
    auto previews = previewTrims_;
    previews[source.instanceID][source.screenSlotID] = WorkspaceDeviceScreenVideoTrimPreview{shown};
    setPreviewTrims(std::move(previews));
}

void WorkspaceDeviceModel::commitScreenVideoTrim(
    const std::optional<scene::SceneVideoTrimRange>& trim,
    const WorkspaceDeviceScreenVideoSource& source, Completion completion) {
    const auto finishWith = [&](bool value) {
        clearScreenVideoTrimPreview(source.instanceID, source.screenSlotID);
        if (completion)
            completion(value);
    };
    if (isMutating() || !matchesCurrentVideo(source)) {
        finishWith(false);
        return;
    }
    std::optional<scene::SceneVideoTrimRange> normalized;
    if (trim) {
        try {
            normalized = normalizedTrim(*trim);
        } catch (...) {
            clearScreenVideoTrimPreview(source.instanceID, source.screenSlotID);
            present(std::current_exception());
            if (completion)
                completion(false);
            return;
        }
    }
    if (normalized == source.trim) {
        finishWith(true);
        return;
    }
    previewScreenVideoTrim(normalized, source);
    scene::UpdateSceneDeviceScreenVideoTrimRequest request;
    request.projectID = projectID_;
    request.requestID = editingRequestID("device_screen_video_trim");
    request.instanceID = source.instanceID;
    request.expectedDeviceID = source.expectedDeviceID;
    request.screenSlotID = source.screenSlotID;
    request.expectedMediaAssetID = source.mediaAssetID;
    request.trim = normalized;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self, source, completion](bool succeeded) {
            if (!self)
                return;
            self->clearScreenVideoTrimPreview(source.instanceID, source.screenSlotID);
            if (completion)
                completion(succeeded);
        },
        [self, request]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return MutationWork([useCases, request] {
                return useCases->updateScreenVideoTrim.execute(request, {})
                    .mutation.changedDeviceIDs;
            });
        });
}

void WorkspaceDeviceModel::clearScreenVideoTrimPreview(
    const std::string& instanceID, const std::optional<std::string>& screenSlotID) {
    auto found = previewTrims_.find(instanceID);
    if (found == previewTrims_.end())
        return;
    auto previews = previewTrims_;
    if (screenSlotID) {
        previews[instanceID].erase(*screenSlotID);
        if (previews[instanceID].empty())
            previews.erase(instanceID);
    } else {
        previews.erase(instanceID);
    }
    setPreviewTrims(std::move(previews));
}

void WorkspaceDeviceModel::previewScreenVideoAudioVolume(
    double volume, const WorkspaceDeviceScreenVideoSource& source) {
    if (!matchesCurrentVideo(source))
        return;
    double normalized = 0;
    try {
        normalized = scene::SceneDeviceScreenVideoAudioValidator::normalized(volume);
    } catch (...) {
        return;
    }
    auto previews = previewAudio_;
    previews[source.instanceID][source.screenSlotID] =
        WorkspaceDeviceScreenVideoAudioPreview{normalized};
    setPreviewAudio(std::move(previews));
}

void WorkspaceDeviceModel::commitScreenVideoAudioVolume(
    double volume, const WorkspaceDeviceScreenVideoSource& source, Completion completion) {
    const auto finishWith = [&](bool value) {
        clearScreenVideoAudioPreview(source.instanceID, source.screenSlotID);
        if (completion)
            completion(value);
    };
    if (isMutating() || !matchesCurrentVideo(source)) {
        finishWith(false);
        return;
    }
    double normalized = 0;
    try {
        normalized = scene::SceneDeviceScreenVideoAudioValidator::normalized(volume);
    } catch (...) {
        clearScreenVideoAudioPreview(source.instanceID, source.screenSlotID);
        present(std::current_exception());
        if (completion)
            completion(false);
        return;
    }
    if (normalized == source.audioVolume) {
        finishWith(true);
        return;
    }
    previewScreenVideoAudioVolume(normalized, source);
    scene::UpdateSceneDeviceScreenVideoAudioVolumeRequest request;
    request.projectID = projectID_;
    request.requestID = editingRequestID("device_screen_video_audio_volume");
    request.instanceID = source.instanceID;
    request.expectedDeviceID = source.expectedDeviceID;
    request.screenSlotID = source.screenSlotID;
    request.expectedMediaAssetID = source.mediaAssetID;
    request.volume = normalized;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self, source, completion](bool succeeded) {
            if (!self)
                return;
            self->clearScreenVideoAudioPreview(source.instanceID, source.screenSlotID);
            if (completion)
                completion(succeeded);
        },
        [self, request]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return MutationWork([useCases, request] {
                return useCases->updateScreenVideoAudioVolume.execute(request, {})
                    .mutation.changedDeviceIDs;
            });
        });
}

void WorkspaceDeviceModel::clearScreenVideoAudioPreview(
    const std::string& instanceID, const std::optional<std::string>& screenSlotID) {
    auto found = previewAudio_.find(instanceID);
    if (found == previewAudio_.end())
        return;
    auto previews = previewAudio_;
    if (screenSlotID) {
        previews[instanceID].erase(*screenSlotID);
        if (previews[instanceID].empty())
            previews.erase(instanceID);
    } else {
        previews.erase(instanceID);
    }
    setPreviewAudio(std::move(previews));
}

void WorkspaceDeviceModel::inspectScreenVideo(
    const WorkspaceDeviceScreenVideoSource& source,
    std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done) {
    inspectAttempt(source, currentRevision(), 0, std::move(done));
}

void WorkspaceDeviceModel::inspectAttempt(
    const WorkspaceDeviceScreenVideoSource& source, std::int64_t revision, int retries,
    std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done) {
    using Result = support::Outcome<scene::InspectSceneDeviceScreenVideoResult>;
    if (!matchesCurrentVideo(source)) {
        done(Result::failure(std::make_exception_ptr(activeScreenVideoChangedFailure())));
        return;
    }
    scene::InspectSceneDeviceScreenVideoRequest request;
    request.projectID = projectID_;
    request.expectedRevision = revision;
    request.instanceID = source.instanceID;
    request.expectedDeviceID = source.expectedDeviceID;
    request.screenSlotID = source.screenSlotID;
    request.expectedMediaAssetID = source.mediaAssetID;
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    auto result = std::make_shared<scene::InspectSceneDeviceScreenVideoResult>();
    QPointer<WorkspaceDeviceModel> self(this);
    // The queue, not this model, is the context: a model gone meanwhile still answers `done`.
    support::runInBackground(
        &collaborators_.mutationQueue, work_.wrap([useCases, request, result] {
            *result = useCases->inspectScreenVideo.execute(request, {});
        }),
        [self, source, retries, result, done](support::Outcome<void> outcome) {
            if (!self) {
                done(Result::failure(std::make_exception_ptr(activeScreenVideoChangedFailure())));
                return;
            }
            if (outcome.succeeded()) {
                if (self->matchesCurrentVideo(source))
                    done(Result::success(*result));
                else
                    done(Result::failure(
                        std::make_exception_ptr(activeScreenVideoChangedFailure())));
                return;
            }
            const auto failure = support::failureOfKind<ProjectOperationFailure>(outcome.failure());
            if (failure && failure->code == ProjectOperationFailure::Code::revisionConflict &&
                retries < 2) {
                self->inspectAttempt(source,
                                     failure->currentRevision.value_or(self->currentRevision()),
                                     retries + 1, done);
                return;
            }
            if (support::isCancellation<ProjectOperationFailure>(outcome.failure())) {
                done(Result::failure(std::make_exception_ptr(support::OperationCancelled())));
                return;
            }
            done(Result::failure(outcome.failure()));
        });
}

// ---- Transform, colour, layout ----

void WorkspaceDeviceModel::previewSelectedTransform(const scene::SceneDeviceTransform& transform) {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    SceneDeviceInstance candidate = *device;
    candidate.transform = transform;
    try {
        candidate = scene::SceneDeviceValidator::validated(candidate);
    } catch (...) {
        return;
    }
    auto previews = previewTransforms_;
    previews[candidate.id] = candidate.transform;
    setPreviewTransforms(std::move(previews));
}

void WorkspaceDeviceModel::commitSelectedTransform(const scene::SceneDeviceTransform& transform) {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return;
    SceneDeviceInstance candidate = *device;
    candidate.transform = transform;
    try {
        candidate = scene::SceneDeviceValidator::validated(candidate);
    } catch (...) {
        return;
    }
    auto previews = previewTransforms_;
    previews[candidate.id] = candidate.transform;
    setPreviewTransforms(std::move(previews));
    QPointer<WorkspaceDeviceModel> self(this);
    const std::string instanceID = candidate.id;
    commitTransform(instanceID, candidate.transform, [self, instanceID](bool) {
        if (!self)
            return;
        auto remaining = self->previewTransforms_;
        remaining.erase(instanceID);
        self->setPreviewTransforms(std::move(remaining));
    });
}

void WorkspaceDeviceModel::updateSelectedColor(const std::optional<std::string>& colorID) {
    const auto device = canonicalSelectedDevice();
    if (!device || device->colorID == colorID)
        return;
    scene::UpdateSceneDeviceColorRequest request;
    request.projectID = projectID_;
    request.requestID = editingRequestID("device_color");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.colorID = colorID;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, {}, [self, request]() mutable -> MutationWork {
        request.expectedRevision = self->currentRevision();
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->updateColor.execute(request, {}).changedDeviceIDs;
        });
    });
}

void WorkspaceDeviceModel::previewLayout(const scene::SceneDeviceLayoutSettings& settings) {
    std::vector<scene::SceneDeviceLayoutParticipant> participants;
    for (const auto& device : canonicalDevices())
        participants.push_back({device.id, device.transform});
    std::vector<scene::SceneDeviceTransformUpdate> updates;
    try {
        updates = scene::SceneDeviceLayoutResolver::updates(participants, settings);
    } catch (...) {
        present(std::current_exception());
        return;
    }
    std::map<std::string, scene::SceneDeviceTransform> previews;
    for (auto& update : updates)
        previews[update.instanceID] = std::move(update.transform);
    setPreviewTransforms(std::move(previews));
    setLayoutSettings(settings);
}

void WorkspaceDeviceModel::commitLayout(const scene::SceneDeviceLayoutSettings& settings) {
    if (canonicalDevices().size() < 2)
        return;
    previewLayout(settings);
    scene::ApplySceneDeviceLayoutIntentRequest request;
    request.projectID = projectID_;
    request.requestID = editingRequestID("device_layout");
    request.settings = settings;
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false,
        [self](bool) {
            if (self)
                self->setPreviewTransforms({});
        },
        [self, request]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return MutationWork([useCases, request] {
                return useCases->applyLayout.execute(request, {}).changedDeviceIDs;
            });
        });
}

void WorkspaceDeviceModel::resetLayout() {
    if (isMutating() || canonicalDevices().size() < 2)
        return;
    scene::SceneDeviceLayoutSettings settings = defaultLayoutSettings();
    settings.mode = layoutSettings_.mode;
    commitLayout(settings);
}

}  // namespace mirel::workspace
