// Trimming a screen video, its sound and the inspection of the selected video.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <cmath>

#include "Mirel/Scene/Devices/SceneDeviceScreenVideoAudioValidator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

using device_model_support::deviceFields;
using device_model_support::deviceRequestID;
using device_model_support::EditedPart;
using device_model_support::EditedPartReading;
using device_model_support::kPrimary;
using device_model_support::landingEdit;
using device_model_support::partSeen;
using device_model_support::primaryPresentation;

namespace {

// What a trim or volume edit of a screen's video writes: that screen's media (which the edit
// names) and the one field `keep` keeps of its presentation.
EditedPartReading screenVideoSlotFields(
    const WorkspaceDeviceScreenVideoSource& source,
    std::function<void(const scene::SceneDeviceScreenPresentation& stored,
                       scene::SceneDeviceScreenPresentation& kept)>
        keep) {
    // The slot and `keep` are captured by value because the reading outlives this call: it is run
    // again in the edit's later turn, on other documents than the one shown now.
    return deviceFields(source.instanceID, [slot = source.screenSlotID, keep = std::move(keep)](
                                               const scene::SceneDeviceInstance& stored,
                                               scene::SceneDeviceInstance& kept) {
        // The screen's content entry is copied whole, so another writer's change to it makes the
        // parts unequal; a screen without an entry simply adds none.
        if (const auto content = stored.screenContent.find(slot);
            content != stored.screenContent.end())
            kept.screenContent.insert(*content);
        const auto shown = stored.screenPresentations.find(slot);
        if (shown == stored.screenPresentations.end())
            return;
        scene::SceneDeviceScreenPresentation presentation;
        // Only the media's reference is carried over. Its other settings, such as the playback,
        // stay at their defaults on both sides of the comparison, so a change to them does not get
        // the edit refused.
        if (shown->second.media) {
            scene::SceneBackgroundMediaSettings media;
            media.reference = shown->second.media->reference;
            presentation.media = std::move(media);
        }
        keep(shown->second, presentation);
        kept.screenPresentations[slot] = std::move(presentation);
    });
}

}  // namespace

namespace {

double roundedToTrimGrid(double seconds) {
    return std::round(seconds * 600.0) / 600.0;
}

}  // namespace

ProjectOperationFailure WorkspaceDeviceModel::activeScreenVideoChangedFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidDevice,
                                   "The active device screen video changed before inspection.",
                                   true, true, std::nullopt,
                                   "Select the device containing this video and try again.");
}

// Changes whenever the selected device or its primary screen's video changes, and is empty when
// that screen shows no video. The separator keeps id pairs apart that would join to the same text:
// "a" with "bc" and "ab" with "c" stay different.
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

// Takes a snapshot of the selected device's primary video. The ids let later calls detect that the
// video was swapped, while `trim` and `audioVolume` are the values the commits compare with to
// skip an edit that changes nothing.
std::optional<WorkspaceDeviceScreenVideoSource> WorkspaceDeviceModel::selectedScreenVideoSource(
    const std::filesystem::path& projectURL) const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto* presentation = primaryPresentation(*device);
    if (!presentation || !presentation->media ||
        presentation->media->reference.kind != scene::SceneBackgroundMediaKind::video)
        return std::nullopt;
    // Media whose file cannot be located gives no source, so selectedScreenVideoIdentity() may
    // have a value where this method has none.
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

// Tells whether `source` still names the video on the selected device. Previews, commits and
// inspections ask this first, since a source may be held while the selection or the document
// changes. Trim, volume and playback are not compared: a source whose trim has since changed still
// matches.
bool WorkspaceDeviceModel::matchesCurrentVideo(
    const WorkspaceDeviceScreenVideoSource& source) const {
    if (selection_->selectedInstanceID() != source.instanceID)
        return false;
    for (const auto& device : canonicalDevices()) {
        if (device.id != source.instanceID)
            continue;
        // The same instance with another device model does not match, even if it shows the same
        // video.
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
    // Rounding comes before the check, so the validator judges the values that will be stored. A
    // range from 1.0001 to 1.0004 s reaches it as 1.0 to 1.0, with no length left.
    return scene::SceneVideoTrimRangeValidator::validated(
        {roundedToTrimGrid(trim.sourceStartSeconds), roundedToTrimGrid(trim.sourceEndSeconds)});
}

}  // namespace

// Shows a trim without writing to the document. An empty `trim` is stored as a preview too, one
// that shows the video untrimmed, which differs from having no preview entry for the screen.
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
            // An invalid range leaves the previous preview standing and reports nothing;
            // commitScreenVideoTrim() is where the failure is presented.
            return;
        }
    }
    auto previews = previewTrims_;
    previews[source.instanceID][source.screenSlotID] = WorkspaceDeviceScreenVideoTrimPreview{shown};
    setPreviewTrims(std::move(previews));
}

// Checks and rounds the trim, previews it, then queues the save. The early exits clear the preview
// and answer `completion` before returning; otherwise both happen when the mutation ends.
void WorkspaceDeviceModel::commitScreenVideoTrim(
    const std::optional<scene::SceneVideoTrimRange>& trim,
    const WorkspaceDeviceScreenVideoSource& source, Completion completion) {
    // Captures by reference, so it may run only before this method returns. The callback given to
    // performMutation copies what it needs instead.
    const auto finishWith = [&](bool value) {
        clearScreenVideoTrimPreview(source.instanceID, source.screenSlotID);
        if (completion)
            completion(value);
    };
    // A commit made while another mutation runs is turned down with false rather than queued
    // behind it.
    if (isMutating() || !matchesCurrentVideo(source)) {
        finishWith(false);
        return;
    }
    std::optional<scene::SceneVideoTrimRange> normalized;
    if (trim) {
        try {
            normalized = normalizedTrim(*trim);
        } catch (...) {
            // Written out instead of calling finishWith because the failure is presented between
            // clearing the preview and answering. std::current_exception() has to be read inside
            // the handler.
            clearScreenVideoTrimPreview(source.instanceID, source.screenSlotID);
            present(std::current_exception());
            if (completion)
                completion(false);
            return;
        }
    }
    // Nothing to save counts as success. With a stored end of 2.0 s, a drag to 2.0003 s gives
    // 1200.18 steps, rounds back to 2.0 and writes nothing; removing a trim that is not there ends
    // here as well.
    if (normalized == source.trim) {
        finishWith(true);
        return;
    }
    // Replaces the last dragged preview with the rounded trim, which stays shown until the save is
    // answered.
    previewScreenVideoTrim(normalized, source);
    // `expectedRevision` is left out here because it is known only when the edit's turn comes.
    scene::UpdateSceneDeviceScreenVideoTrimRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_screen_video_trim");
    request.instanceID = source.instanceID;
    request.expectedDeviceID = source.expectedDeviceID;
    request.screenSlotID = source.screenSlotID;
    request.expectedMediaAssetID = source.mediaAssetID;
    request.trim = normalized;
    QPointer<WorkspaceDeviceModel> self(this);
    // Only the trim is kept besides the media, so a volume changed by another writer does not
    // stand in the way of this edit.
    const EditedPartReading part = screenVideoSlotFields(
        source,
        [](const scene::SceneDeviceScreenPresentation& stored,
           scene::SceneDeviceScreenPresentation& kept) { kept.videoTrim = stored.videoTrim; });
    // Taken before the mutation is queued, so later turns compare with what the person saw when
    // they made the edit.
    auto seen =
        partSeen(isMutating(), part, currentDocument(), collaborators_.mutationQueue, *this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        false,
        [self, source, completion](bool succeeded) {
            // Once the model is gone `completion` is not called, unlike in inspectAttempt(), which
            // still answers.
            if (!self)
                return;
            self->clearScreenVideoTrimPreview(source.instanceID, source.screenSlotID);
            if (completion)
                completion(succeeded);
        },
        [self, request, part, seen, landed]() mutable -> MutationWork {
            // Set anew in each turn, as an overtaken edit is committed again: a revision captured
            // with the request would be out of date by then.
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // The range is fitted to the video as the project the person saw records it, before
            // the transaction: fitting reads the video's file, which needs no project lock. The
            // commit, also one built on a newer write, holds only while that record is unchanged.
            auto held = std::make_shared<const scene::SceneDocument>(self->currentDocument());
            // Shared by the two callbacks below: the commit fills it, and the rebuild reads it to
            // write the same fitted range without reading the video's file again.
            auto fitted = std::make_shared<
                std::optional<repository::UpdateSceneDeviceScreenVideoTrimUseCase::FittedTrim>>();
            return landingEdit(
                *seen, *held, part,
                [useCases, request, held, fitted, url = self->projectURL_.string()] {
                    *fitted = useCases->updateScreenVideoTrim.fit(request, *held, url, {});
                    return useCases->updateScreenVideoTrim.execute(request, **fitted, {})
                        .mutation.changedDeviceIDs;
                },
                [useCases, request, fitted](const scene::SceneDocument&) -> std::function<void()> {
                    // Without a fitted range there is nothing to write again, and `**fitted` below
                    // would have no value to read.
                    if (!*fitted)
                        return {};
                    return [useCases, request, fitted] {
                        (void)useCases->updateScreenVideoTrim.execute(request, **fitted, {});
                    };
                },
                landed, self->collaborators_.mutationQueue.writerOfRevision(),
                self->outsideWriter());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

// Clears one screen's preview, or those of all the device's screens when `screenSlotID` is empty.
void WorkspaceDeviceModel::clearScreenVideoTrimPreview(
    const std::string& instanceID, const std::optional<std::string>& screenSlotID) {
    auto found = previewTrims_.find(instanceID);
    if (found == previewTrims_.end())
        return;
    auto previews = previewTrims_;
    if (screenSlotID) {
        previews[instanceID].erase(*screenSlotID);
        // Drops the device's entry along with its last screen, so that no empty map stays behind
        // for it.
        if (previews[instanceID].empty())
            previews.erase(instanceID);
    } else {
        previews.erase(instanceID);
    }
    setPreviewTrims(std::move(previews));
}

// The volume's counterpart of previewScreenVideoTrim(): the validator both normalizes and rejects,
// and a rejected volume leaves the current preview as it was.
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

// Follows the same steps as commitScreenVideoTrim(), but a volume needs no fitting to the video's
// file, so the request is complete except for its revision.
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
    // Compared after normalizing, so an input that normalizes to the stored volume is answered as
    // a success without a save.
    if (normalized == source.audioVolume) {
        finishWith(true);
        return;
    }
    previewScreenVideoAudioVolume(normalized, source);
    scene::UpdateSceneDeviceScreenVideoAudioVolumeRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_screen_video_audio_volume");
    request.instanceID = source.instanceID;
    request.expectedDeviceID = source.expectedDeviceID;
    request.screenSlotID = source.screenSlotID;
    request.expectedMediaAssetID = source.mediaAssetID;
    request.volume = normalized;
    QPointer<WorkspaceDeviceModel> self(this);
    const EditedPartReading part =
        screenVideoSlotFields(source, [](const scene::SceneDeviceScreenPresentation& stored,
                                         scene::SceneDeviceScreenPresentation& kept) {
            kept.videoAudioVolume = stored.videoAudioVolume;
        });
    auto seen =
        partSeen(isMutating(), part, currentDocument(), collaborators_.mutationQueue, *this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        false,
        [self, source, completion](bool succeeded) {
            if (!self)
                return;
            self->clearScreenVideoAudioPreview(source.instanceID, source.screenSlotID);
            if (completion)
                completion(succeeded);
        },
        [self, request, part, seen, landed]() mutable -> MutationWork {
            request.expectedRevision = self->currentRevision();
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return landingEdit(
                *seen, self->currentDocument(), part,
                [useCases, request] {
                    return useCases->updateScreenVideoAudioVolume.execute(request, {})
                        .mutation.changedDeviceIDs;
                },
                [useCases, request](const scene::SceneDocument&) -> std::function<void()> {
                    // The document met is not needed: the request sets an absolute volume, not a
                    // difference from the stored one.
                    return [useCases, request] {
                        (void)useCases->updateScreenVideoAudioVolume.execute(request, {});
                    };
                },
                landed, self->collaborators_.mutationQueue.writerOfRevision(),
                self->outsideWriter());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

// Volume previews have their own map, so ending a volume edit leaves a trim preview of the same
// screen alone.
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

// Checks the video, inspects it in the background and checks again before answering. Each path
// either answers `done` or hands it to the next attempt.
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
    // Written by the background work and read only after that work has succeeded.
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
                // The selection or the video may have changed during the inspection; a result for
                // the earlier video is then withheld.
                if (self->matchesCurrentVideo(source))
                    done(Result::success(*result));
                else
                    done(Result::failure(
                        std::make_exception_ptr(activeScreenVideoChangedFailure())));
                return;
            }
            const auto failure = support::failureOfKind<ProjectOperationFailure>(outcome.failure());
            // `retries` runs from 0 to 2, so the inspection is tried at most three times; a third
            // conflict falls through and is reported as a failure.
            if (failure && failure->code == ProjectOperationFailure::Code::revisionConflict &&
                retries < 2) {
                // The revision named by the conflict comes first, since the model may not have
                // caught up with it yet.
                self->inspectAttempt(source,
                                     failure->currentRevision.value_or(self->currentRevision()),
                                     retries + 1, done);
                return;
            }
            // Cancellation is passed on as one exception type, whatever form it arrived in.
            if (support::isCancellation<ProjectOperationFailure>(outcome.failure())) {
                done(Result::failure(std::make_exception_ptr(support::OperationCancelled())));
                return;
            }
            done(Result::failure(outcome.failure()));
        });
}

}  // namespace mirel::workspace
