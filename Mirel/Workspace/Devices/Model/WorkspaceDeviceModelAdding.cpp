// Adding, replacing and removing devices and committing one device's transform.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <algorithm>

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClip.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

using device_model_support::DeviceFootprint;
using device_model_support::deviceFootprint;
using device_model_support::DeviceFootprintPart;
using device_model_support::deviceRequestID;
using device_model_support::landingDeviceMutation;

namespace {
// The device as the first commit of a change found it (`seen`, set then), after the person's own
// saves queued ahead: a write from outside that overtakes the change lets it be committed again
// unless that write changed what the change writes (`now`).
bool addingDeviceStillAsSeen(std::optional<std::optional<DeviceFootprint>>& seen,
                             std::optional<DeviceFootprint> now) {
    if (!seen) {
        seen = std::move(now);
        return true;
    }
    return *seen == now;
}

// The footprint of a device as `document` holds it; none when the document's devices cannot be
// read.
std::optional<std::optional<DeviceFootprint>> deviceFootprintIn(
    const scene::SceneDocument& document, const std::string& instanceID, DeviceFootprintPart part) {
    try {
        return std::optional(device_model_support::deviceFootprint(
            document, scene::SceneDeviceProjection::devices(document), instanceID, part));
    } catch (...) {
        return std::nullopt;
    }
}

// A move the person made before their own step (an undo, a redo, a history jump) landed and
// saved after it: the step is theirs, so it counts as seen. What the move changed from its base
// (each coordinate of the position and of the scale, the rotation as a whole) is written over the
// step's result (`stepped`), which becomes the base; everything else the step did stands, and
// nothing of it is told as another writer's change.
WorkspaceSectionEdit<scene::SceneDeviceTransform> transformMoveAfterOwnStep(
    const scene::SceneDeviceTransform& base, const scene::SceneDeviceTransform& moved,
    const scene::SceneDeviceTransform& stepped) {
    scene::SceneDeviceTransform edited = stepped;
    const auto coordinate = [](double& into, double from, double was) {
        if (from != was)
            into = from;
    };
    coordinate(edited.position.x, moved.position.x, base.position.x);
    coordinate(edited.position.y, moved.position.y, base.position.y);
    coordinate(edited.position.z, moved.position.z, base.position.z);
    coordinate(edited.scale.x, moved.scale.x, base.scale.x);
    coordinate(edited.scale.y, moved.scale.y, base.scale.y);
    coordinate(edited.scale.z, moved.scale.z, base.scale.z);
    if (moved.rotation != base.rotation) {
        edited.rotation.x = moved.rotation.x;
        edited.rotation.y = moved.rotation.y;
        edited.rotation.z = moved.rotation.z;
        edited.rotation.w = moved.rotation.w;
    }
    return {stepped, std::move(edited)};
}

}  // namespace

std::function<std::vector<std::string>()> device_model_support::landingDeviceMutation(
    std::function<std::vector<std::string>()> commit, std::function<void()> again,
    std::optional<DeviceFootprint> seen, std::string instanceID, DeviceFootprintPart part,
    std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
    WorkspaceWriterOfRevision writerOfRevision) {
    auto changed = std::make_shared<std::vector<std::string>>();
    WorkspaceRebuildWork rebuild =
        [again = std::move(again), seen = std::move(seen), instanceID = std::move(instanceID),
         part](const scene::SceneDocument& document) -> std::function<void()> {
        const std::optional<std::optional<DeviceFootprint>> now =
            deviceFootprintIn(document, instanceID, part);
        if (!now || !(*now == seen))
            return {};
        return again;
    };
    std::function<void()> work =
        landingSaveWork([commit = std::move(commit), changed] { *changed = commit(); },
                        std::move(rebuild), std::move(landed), std::move(writerOfRevision));
    return [work = std::move(work), changed] {
        work();
        return *changed;
    };
}

std::optional<DeviceFootprint> device_model_support::deviceFootprint(
    const scene::SceneDocument& document, const std::vector<scene::SceneDeviceInstance>& devices,
    const std::string& instanceID, DeviceFootprintPart part) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const auto& device) { return device.id == instanceID; });
    if (found == devices.end())
        return std::nullopt;
    DeviceFootprint footprint{*found, {}};
    switch (part) {
        case DeviceFootprintPart::replaced:
            footprint.device.transform = {};
            break;
        case DeviceFootprintPart::removed:
            break;
        case DeviceFootprintPart::primaryScreen: {
            scene::SceneDeviceInstance screen;
            screen.id = found->id;
            screen.deviceID = found->deviceID;
            if (const auto content = found->screenContent.find(kPrimary);
                content != found->screenContent.end())
                screen.screenContent.insert(*content);
            if (const auto shown = found->screenPresentations.find(kPrimary);
                shown != found->screenPresentations.end())
                screen.screenPresentations.insert(*shown);
            footprint.device = std::move(screen);
            break;
        }
    }
    for (const scene::SceneAnimationClipRecord& record : document.animationClips) {
        const bool animates =
            (record.cachedDeviceScreenScrollClip &&
             record.cachedDeviceScreenScrollClip->targetInstanceID == instanceID) ||
            (part != DeviceFootprintPart::primaryScreen && record.cachedDeviceArticulationClip &&
             record.cachedDeviceArticulationClip->targetInstanceID == instanceID) ||
            (part == DeviceFootprintPart::removed && record.cachedDeviceTransformClip &&
             record.cachedDeviceTransformClip->targetInstanceID == instanceID);
        if (animates)
            footprint.clips.push_back(record);
    }
    return footprint;
}

std::function<void()> WorkspaceDeviceModel::installation(const std::string& resourceCode,
                                                         scene::ResourceAccessOperation operation,
                                                         const std::string& requestID) {
    setResourceInstallationProgress(resourceCode,
                                    scene::ResourceInstallationProgress{resourceCode, 0, 1});
    QPointer<WorkspaceDeviceModel> self(this);
    scene::ResourceAccessInstalling* installer = collaborators_.resourceInstaller;
    scene::ResourceAccessAuthorizationRequest request{
        resourceCode, scene::ResourceAccessKind::device, operation, requestID};
    auto stop = std::make_shared<std::stop_source>();
    installationStops_[resourceCode] = stop;
    const auto report = [self](const scene::ResourceInstallationProgress& progress) {
        // Any thread: each report is applied on the main thread, in arrival order.
        support::postToMainThread([self, progress] {
            if (self && self->resourceInstallationProgress_.contains(progress.resourceCode))
                self->setResourceInstallationProgress(progress.resourceCode, progress);
        });
    };
    return [self, installer, request, report, stop, resourceCode] {
        // However the installation ends, its progress goes, before the commit's outcome arrives.
        struct Ended {
            QPointer<WorkspaceDeviceModel> self;
            std::shared_ptr<std::stop_source> stop;
            std::string resourceCode;
            ~Ended() {
                support::postToMainThread([self = self, stop = stop, code = resourceCode] {
                    if (!self)
                        return;
                    if (const auto found = self->installationStops_.find(code);
                        found != self->installationStops_.end() && found->second == stop)
                        self->installationStops_.erase(found);
                    self->setResourceInstallationProgress(code, std::nullopt);
                });
            }
        } ended{self, stop, resourceCode};
        if (installer != nullptr)
            installer->installResource(request, report, stop->get_token());
    };
}

void WorkspaceDeviceModel::cancelResourceInstallations() {
    for (const auto& [code, stop] : installationStops_)
        stop->request_stop();
}

void WorkspaceDeviceModel::setResourceInstallationProgress(
    const std::string& code, std::optional<scene::ResourceInstallationProgress> entry) {
    if (entry) {
        auto found = resourceInstallationProgress_.find(code);
        if (found != resourceInstallationProgress_.end() && found->second == *entry)
            return;
        resourceInstallationProgress_[code] = *entry;
    } else if (resourceInstallationProgress_.erase(code) == 0) {
        return;
    }
    notify();
}

void WorkspaceDeviceModel::add(const catalog::DeviceResourceSummary& resource,
                               Completion completion) {
    QPointer<WorkspaceDeviceModel> self(this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        true, std::move(completion),
        [self, resource, landed]() -> MutationWork {
            scene::AddSceneDeviceIntentRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_add");
            request.deviceID = resource.id;
            // The new device lands where the layout the Layout row shows places it.
            request.layout = self->layoutSettings_;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            auto changed = std::make_shared<std::vector<std::string>>();
            // A new device writes nothing another writer could have changed: on a write from
            // outside it is added beside that write's devices, inside the same transaction.
            WorkspaceRebuildWork rebuild =
                [useCases, request](const scene::SceneDocument&) -> std::function<void()> {
                return [useCases, request] { (void)useCases->add.execute(request, {}); };
            };
            std::function<void()> work = landingSaveWork(
                [install = self->installation(
                     resource.id, scene::ResourceAccessOperation::addDevice, request.requestID),
                 useCases, request, changed] {
                    install();
                    *changed = useCases->add.execute(request, {}).changedDeviceIDs;
                },
                std::move(rebuild), landed, self->collaborators_.mutationQueue.writerOfRevision());
            return [work = std::move(work), changed] {
                work();
                return *changed;
            };
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

void WorkspaceDeviceModel::replaceSelected(const catalog::DeviceResourceSummary& resource,
                                           Completion completion) {
    QPointer<WorkspaceDeviceModel> self(this);
    auto target = std::make_shared<std::optional<std::string>>();
    auto seen = std::make_shared<std::optional<std::optional<DeviceFootprint>>>();
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        false, std::move(completion),
        [self, resource, target, seen, landed]() -> MutationWork {
            if (!*target)
                *target = self->validSelectedInstanceID();
            if (!*target) {
                throw ProjectOperationFailure(ProjectOperationFailure::Code::targetDeviceRequired,
                                              "Choose a device before replacing it.", true, true,
                                              std::nullopt,
                                              "Select a device in the canvas or inspector.");
            }
            if (!addingDeviceStillAsSeen(
                    *seen, deviceFootprint(self->currentDocument(), self->canonicalDevices(),
                                           **target, DeviceFootprintPart::replaced)))
                throw changedAlsoByFailure(self->outsideWriter());
            scene::ReplaceSceneDeviceIntentRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_replace");
            request.targetInstanceID = **target;
            request.deviceID = resource.id;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // On a write from outside that left the device as the person saw it, the replacement
            // is built on that write inside its transaction.
            return landingDeviceMutation(
                [install = self->installation(
                     resource.id, scene::ResourceAccessOperation::replaceDevice, request.requestID),
                 useCases, request] {
                    install();
                    return useCases->replace.execute(request, {}).changedDeviceIDs;
                },
                [useCases, request] { (void)useCases->replace.execute(request, {}); }, **seen,
                **target, DeviceFootprintPart::replaced, landed,
                self->collaborators_.mutationQueue.writerOfRevision());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

void WorkspaceDeviceModel::removeSelected() {
    QPointer<WorkspaceDeviceModel> self(this);
    auto target = std::make_shared<std::optional<std::string>>();
    auto seen = std::make_shared<std::optional<std::optional<DeviceFootprint>>>();
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    performMutation(
        false,
        [self, target](bool removed) {
            if (self && removed && *target)
                self->removedDevices_.insert(**target);
        },
        [self, target, seen, landed]() -> MutationWork {
            if (!*target)
                *target = self->requiredSelectedInstanceID();
            if (!addingDeviceStillAsSeen(
                    *seen, deviceFootprint(self->currentDocument(), self->canonicalDevices(),
                                           **target, DeviceFootprintPart::removed)))
                throw changedAlsoByFailure(self->outsideWriter());
            scene::RemoveSceneDeviceRequest request;
            request.instanceID = **target;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_remove");
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // On a write from outside that left the device as the person saw it, the removal is
            // built on that write inside its transaction.
            return landingDeviceMutation(
                [useCases, request] {
                    return useCases->remove.execute(request, {}).changedDeviceIDs;
                },
                [useCases, request] { (void)useCases->remove.execute(request, {}); }, **seen,
                **target, DeviceFootprintPart::removed, landed,
                self->collaborators_.mutationQueue.writerOfRevision());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

void WorkspaceDeviceModel::commitTransform(const std::string& instanceID,
                                           const scene::SceneDeviceTransform& transform,
                                           Completion completion,
                                           std::optional<scene::SceneDeviceTransform> base) {
    // A move a full disk refused is carried by the device's next one: the person moved on from
    // where they left the device, which stood on the kept move's base.
    bool carriesRefused = false;
    if (auto refused = transformsTheDiskRefused_.find(instanceID);
        refused != transformsTheDiskRefused_.end()) {
        base = refused->second.base;
        carriesRefused = true;
        transformsTheDiskRefused_.erase(refused);
    }
    // An edit made while another of the device waits folds into it and keeps its base.
    if (auto waiting = waitingTransforms_.find(instanceID); waiting != waitingTransforms_.end()) {
        waiting->second.transform = transform;
        waiting->second.completions.push_back(std::move(completion));
        waiting->second.carriesRefused = waiting->second.carriesRefused || carriesRefused;
        return;
    }
    // The device as the person saw it: where their drag began, else with their edit in flight,
    // else as stored.
    if (!base) {
        base = canonicalTransform(instanceID);
        if (const auto inFlight = transformsInFlight_.find(instanceID);
            inFlight != transformsInFlight_.end())
            base = inFlight->second;
    }
    waitingTransforms_[instanceID] =
        TransformEdit{base, transform, {std::move(completion)}, carriesRefused};
    if (!transformsInFlight_.contains(instanceID))
        saveTransform(instanceID);
}

std::optional<scene::SceneDeviceTransform> WorkspaceDeviceModel::canonicalTransform(
    const std::string& instanceID) const {
    for (const auto& device : canonicalDevices())
        if (device.id == instanceID)
            return device.transform;
    return std::nullopt;
}

void WorkspaceDeviceModel::saveTransform(const std::string& instanceID) {
    auto waiting = waitingTransforms_.find(instanceID);
    if (waiting == waitingTransforms_.end() || parkedTransformDevices_.contains(instanceID))
        return;
    TransformEdit made = std::move(waiting->second);
    waitingTransforms_.erase(waiting);
    transformsInFlight_[instanceID] = made.transform;
    // The result of the person's own step that lands before this save's turn (seeOwnStep).
    auto stepped = std::make_shared<std::optional<scene::SceneDeviceTransform>>();
    steppedOverTransforms_[instanceID] = stepped;
    // Made before such a step and held behind the device's previous save: the step and that save
    // are in the project now.
    if (made.madeBeforeOwnStep)
        *stepped = canonicalTransform(instanceID);
    // The edit as its turn writes it: the move over the step's result, once a step landed.
    const auto editNow = [made = std::move(made), stepped] {
        TransformEdit now = made;
        if (*stepped && made.base) {
            auto afterStep = transformMoveAfterOwnStep(*made.base, made.transform, **stepped);
            now.base = std::move(afterStep.base);
            now.transform = std::move(afterStep.edited);
            now.madeBeforeOwnStep = false;
        }
        return now;
    };
    QPointer<WorkspaceDeviceModel> self(this);
    auto conflicts = std::make_shared<std::vector<std::string>>();
    auto overtaken = std::make_shared<bool>(false);
    // The save failed for a full disk: the move is kept.
    auto fullDisk = std::make_shared<bool>(false);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    Completion finished = [self, instanceID, editNow, conflicts, overtaken, fullDisk,
                           landed](bool succeeded) {
        if (!self)
            return;
        const TransformEdit edit = editNow();
        self->transformsInFlight_.erase(instanceID);
        self->steppedOverTransforms_.erase(instanceID);
        // The write from outside the move was built on is in the store: the editors show it.
        if (succeeded && *landed)
            self->collaborators_.mutationQueue.noteOutsideWriteLanded(
                (*landed)->previousRevision, (*landed)->metRevision, (*landed)->writer);
        if (*overtaken) {
            // Saved, merged, at the next flush: an edit made meanwhile takes this one's base.
            auto [waiting, added] = self->waitingTransforms_.try_emplace(instanceID, edit);
            if (!added) {
                waiting->second.base = edit.base;
                waiting->second.carriesRefused =
                    waiting->second.carriesRefused || edit.carriesRefused;
                waiting->second.completions.insert(waiting->second.completions.begin(),
                                                   edit.completions.begin(),
                                                   edit.completions.end());
            }
            self->parkedTransformDevices_.insert(instanceID);
            // The write it met is read and adopted at once; its adoption saves the edit.
            self->collaborators_.mutationQueue.requestOutsideWriteAdoption();
            if (self)
                self->runDrainWaitersIfIdle();
            return;
        }
        // A field the other writer changed too keeps the project's value, and the person is told.
        if (succeeded && !conflicts->empty())
            self->setFailure(changedAlsoByFailure(self->outsideWriter()));
        if (succeeded) {
            // A kept move now saved: its refusal is no longer true once no other is kept.
            if (edit.carriesRefused && self->transformsTheDiskRefused_.empty() && self->failure() &&
                repository::RepositoryFailures::isNoSpaceLeft(*self->failure()))
                self->setFailure(std::nullopt);
            // A kept move now saved is shown as the project holds it (its preview may show it
            // landed on an adopted write).
            if (const auto shown = self->previewTransforms_.find(instanceID);
                shown != self->previewTransforms_.end() &&
                (edit.carriesRefused || shown->second == edit.transform) &&
                !self->transformsTheDiskRefused_.contains(instanceID)) {
                auto remaining = self->previewTransforms_;
                remaining.erase(instanceID);
                self->setPreviewTransforms(std::move(remaining));
            }
        } else if (*fullDisk) {
            // Refused for a full disk (the failure just shown): the move is kept where the person
            // left the device, before the callers hear, so the canvas keeps showing it. A move of
            // the device made meanwhile carries it instead.
            if (auto waiting = self->waitingTransforms_.find(instanceID);
                waiting != self->waitingTransforms_.end()) {
                waiting->second.base = edit.base;
                waiting->second.carriesRefused = true;
            } else {
                self->transformsTheDiskRefused_[instanceID] =
                    TransformEdit{edit.base, edit.transform, {}, true};
            }
            self->showTransformsTheDiskRefused();
        }
        for (const Completion& completion : edit.completions)
            if (completion)
                completion(succeeded);
        if (self) {
            self->saveTransform(instanceID);
            self->runDrainWaitersIfIdle();
        }
    };
    performMutation(
        false, std::move(finished),
        [self, instanceID, editNow, conflicts, overtaken, fullDisk, landed]() -> MutationWork {
            const TransformEdit edit = editNow();
            // The person removed the device after moving it (the move waited for a write from
            // outside, or for the save before it): nothing is left to move, nothing to tell.
            if (!self->canonicalTransform(instanceID) && self->removedDevices_.contains(instanceID))
                throw support::OperationCancelled();
            // The device is looked for, not selected: the person may have selected another one
            // (and begun its drag) while this save waited.
            if (!self->canonicalTransform(instanceID))
                throw WorkspaceDeviceSelection::deviceNotFoundFailure();
            scene::UpdateSceneDeviceTransformRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = deviceRequestID("device_transform");
            request.instanceID = instanceID;
            request.transform = edit.transform;
            // What the person changed from where the device was, landed on the device as it is.
            conflicts->clear();
            if (edit.base) {
                auto landed = landInTurn(
                    WorkspaceSectionEdit<scene::SceneDeviceTransform>{*edit.base, edit.transform},
                    [&] { return self->canonicalTransform(instanceID); });
                request.transform = std::move(landed.edit.edited);
                *conflicts = std::move(landed.conflicts);
            }
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            // A write from outside met inside the transaction: the move lands on the device as
            // that write left it, and the fields both changed are told from that landing.
            WorkspaceRebuildWork rebuild =
                [useCases, request, base = edit.base, transform = edit.transform,
                 conflicts](const scene::SceneDocument& document) -> std::function<void()> {
                std::optional<scene::SceneDeviceTransform> current;
                try {
                    for (const auto& device : scene::SceneDeviceProjection::devices(document))
                        if (device.id == request.instanceID)
                            current = device.transform;
                } catch (...) {
                    return {};
                }
                // A device the other writer removed is not moved back into being.
                if (!current)
                    return {};
                scene::UpdateSceneDeviceTransformRequest again = request;
                if (base) {
                    auto landedAgain =
                        WorkspaceSectionEdit<scene::SceneDeviceTransform>{*base, transform}
                            .landedOn(*current);
                    again.transform = std::move(landedAgain.edit.edited);
                    *conflicts = std::move(landedAgain.conflicts);
                }
                return [useCases, again] { (void)useCases->updateTransform.execute(again, {}); };
            };
            auto changed = std::make_shared<std::vector<std::string>>();
            std::function<void()> work = landingSaveWork(
                [useCases, request, changed] {
                    *changed = useCases->updateTransform.execute(request, {}).changedDeviceIDs;
                },
                std::move(rebuild), landed, self->collaborators_.mutationQueue.writerOfRevision());
            *fullDisk = false;
            return MutationWork([work = std::move(work), changed, overtaken, fullDisk] {
                try {
                    work();
                    return *changed;
                } catch (...) {
                    *overtaken = isOvertakenByOutsideWrite(std::current_exception());
                    const auto failure = support::failureOfKind<scene::ProjectOperationFailure>(
                        std::current_exception());
                    *fullDisk = failure && repository::RepositoryFailures::isNoSpaceLeft(*failure);
                    throw;
                }
            });
        },
        {}, /*keepsOvertaken=*/true);
}

}  // namespace mirel::workspace
