// Transform previews and commits, colour and layout editing of the selected device.

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <set>
#include <string>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModelSupport.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

using scene::SceneDeviceInstance;

using device_model_support::deviceFields;
using device_model_support::deviceRequestID;
using device_model_support::EditedPart;
using device_model_support::EditedPartReading;
using device_model_support::landingEdit;
using device_model_support::partSeen;
using device_model_support::SeenEdit;

EditedPartReading device_model_support::deviceFields(std::string instanceID,
                                                     DeviceFieldKeeping keep) {
    return [instanceID = std::move(instanceID),
            keep = std::move(keep)](const scene::SceneDocument& document) {
        EditedPart part;
        for (const SceneDeviceInstance& device : scene::SceneDeviceProjection::devices(document)) {
            if (device.id != instanceID)
                continue;
            SceneDeviceInstance kept;
            kept.id = device.id;
            kept.deviceID = device.deviceID;
            keep(device, kept);
            part.devices.push_back(std::move(kept));
        }
        return part;
    };
}

std::shared_ptr<device_model_support::SeenEdit> device_model_support::partSeen(
    bool ownChangeAhead, const EditedPartReading& read, const scene::SceneDocument& document,
    WorkspaceMutationIntentQueue& queue, QObject& context) {
    auto seen = std::make_shared<SeenEdit>();
    if (!ownChangeAhead) {
        try {
            seen->part = read(document);
        } catch (...) {
            // Devices that cannot be read: the edit takes what it writes in its turn.
        }
    }
    const std::shared_ptr<bool> outside = seen->outsideSince;
    const auto noteOutside = [outside] { *outside = true; };
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    connections->push_back(QObject::connect(
        &queue, &WorkspaceMutationIntentQueue::outsideWriteAdopted, &context, noteOutside));
    connections->push_back(QObject::connect(
        &queue, &WorkspaceMutationIntentQueue::outsideWriteLanded, &context, noteOutside));
    seen->watch = std::shared_ptr<void>(nullptr, [connections](void*) {
        for (const QMetaObject::Connection& connection : *connections)
            QObject::disconnect(connection);
    });
    return seen;
}

std::function<std::vector<std::string>()> device_model_support::landingEdit(
    SeenEdit& seen, const scene::SceneDocument& held, EditedPartReading read,
    std::function<std::vector<std::string>()> commit, WorkspaceRebuildWork again,
    std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed,
    WorkspaceWriterOfRevision writerOfRevision, WorkspaceOutsideWriter writer) {
    std::optional<EditedPart> now;
    try {
        now = read(held);
    } catch (...) {
        // The use case refuses devices that cannot be read.
    }
    // Only the workspace's own changes came in since the edit was made (an undo, an earlier save
    // of the person's): they are the person's, and the edit is made on them.
    const bool onlyOwnChangesSince = !seen.taken && !*seen.outsideSince;
    seen.taken = true;
    seen.watch.reset();
    if (!seen.part || onlyOwnChangesSince)
        seen.part = now;
    else if (now != seen.part)
        // A write adopted since changed it too (or removed the device): its value stays.
        throw changedAlsoByFailure(writer);
    WorkspaceRebuildWork rebuild =
        [read = std::move(read), seen = seen.part,
         again = std::move(again)](const scene::SceneDocument& document) -> std::function<void()> {
        try {
            if (!seen || read(document) != *seen)
                return {};
        } catch (...) {
            return {};
        }
        return again(document);
    };
    auto changed = std::make_shared<std::vector<std::string>>();
    std::function<void()> work =
        landingSaveWork([commit = std::move(commit), changed] { *changed = commit(); },
                        std::move(rebuild), std::move(landed), std::move(writerOfRevision));
    return [work = std::move(work), changed] {
        work();
        return *changed;
    };
}

void WorkspaceDeviceModel::performLandingEdit(
    EditedPartReading part, Completion completion,
    std::function<std::vector<std::string>(std::int64_t expectedRevision)> execute,
    std::shared_ptr<SeenEdit> seen) {
    if (!seen)
        seen = partSeen(isMutating(), part, currentDocument(), collaborators_.mutationQueue, *this);
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false, std::move(completion),
        [self, part = std::move(part), seen, landed,
         execute = std::move(execute)]() -> MutationWork {
            const std::int64_t expected = self->currentRevision();
            return landingEdit(
                *seen, self->currentDocument(), part,
                [execute, expected] { return execute(expected); },
                [execute, expected](const scene::SceneDocument&) -> std::function<void()> {
                    return [execute, expected] { (void)execute(expected); };
                },
                landed, self->collaborators_.mutationQueue.writerOfRevision(),
                self->outsideWriter());
        },
        {}, /*keepsOvertaken=*/false, /*commitsAgainWhenOvertaken=*/true, landed);
}

namespace {

// What a layout writes that another writer may have changed: the transform of each device the
// person saw (`seen`; unset, the devices of the first document read), in the order the devices
// stand. A device another writer added meanwhile is no part of it: a layout places every device
// of the scene, its positions spread by their count, so the new device is placed with the rest
// and the other writer's addition stands. A seen device moved or removed meanwhile is a conflict.
EditedPartReading deviceLayoutWrittenPart(std::optional<std::set<std::string>> seen = {}) {
    auto seenIDs = std::make_shared<std::optional<std::set<std::string>>>(std::move(seen));
    return [seenIDs](const scene::SceneDocument& document) {
        const bool first = !*seenIDs;
        if (first)
            seenIDs->emplace();
        EditedPart written;
        for (const SceneDeviceInstance& device : scene::SceneDeviceProjection::devices(document)) {
            if (first)
                (*seenIDs)->insert(device.id);
            else if (!(*seenIDs)->contains(device.id))
                continue;
            SceneDeviceInstance kept;
            kept.id = device.id;
            kept.transform = device.transform;
            written.devices.push_back(std::move(kept));
        }
        return written;
    };
}

}  // namespace

void WorkspaceDeviceModel::beginFieldInteraction(FieldEdit edit) {
    if (fieldInteraction_)
        return;
    FieldInteraction interaction;
    interaction.edit = edit;
    if (edit == FieldEdit::layout) {
        // Every device's transform as the person sees it now: a write of any of them adopted
        // before the commit is kept and told.
        interaction.layoutSeen = partSeen(isMutating(), deviceLayoutWrittenPart(),
                                          currentDocument(), collaborators_.mutationQueue, *this);
    } else {
        const auto device = canonicalSelectedDevice();
        if (!device)
            return;
        interaction.instanceID = device->id;
        // The device as the person sees it: with their own edit waiting or in flight, else as
        // stored (as commitTransform takes it without a base).
        interaction.base = device->transform;
        if (const auto inFlight = transformsInFlight_.find(device->id);
            inFlight != transformsInFlight_.end())
            interaction.base = inFlight->second;
        if (const auto waiting = waitingTransforms_.find(device->id);
            waiting != waitingTransforms_.end())
            interaction.base = waiting->second.transform;
    }
    fieldInteraction_ = std::move(interaction);
    notify();
}

void WorkspaceDeviceModel::cancelFieldInteraction() {
    if (!fieldInteraction_)
        return;
    const FieldInteraction interaction = std::move(*fieldInteraction_);
    fieldInteraction_.reset();
    // The device the person was changing is gone, removed by the other writer: their value
    // could not be saved, and that is told.
    if (interaction.edit == FieldEdit::transform && !canonicalTransform(interaction.instanceID))
        setFailure(changedAlsoByFailure(outsideWriter()));
    if (interaction.edit == FieldEdit::layout) {
        setPreviewTransforms({});
    } else {
        // The device shows again what the person left it at before: their edit still being
        // saved, a move a full disk refused, else the project's transform.
        auto previews = previewTransforms_;
        previews.erase(interaction.instanceID);
        if (const auto inFlight = transformsInFlight_.find(interaction.instanceID);
            inFlight != transformsInFlight_.end())
            previews[interaction.instanceID] = inFlight->second;
        if (const auto waiting = waitingTransforms_.find(interaction.instanceID);
            waiting != waitingTransforms_.end())
            previews[interaction.instanceID] = waiting->second.transform;
        setPreviewTransforms(std::move(previews));
        showTransformsTheDiskRefused();
    }
    notify();
}

void WorkspaceDeviceModel::commitFieldInteraction() {
    if (!fieldInteraction_)
        return;
    if (fieldInteraction_->edit == FieldEdit::layout) {
        const auto layout = fieldInteraction_->layout;
        if (layout)
            commitLayout(*layout);
        else
            cancelFieldInteraction();
        return;
    }
    if (const auto shown = fieldInteraction_->shown) {
        commitSelectedTransform(*shown);
        return;
    }
    cancelFieldInteraction();
}

void WorkspaceDeviceModel::showFieldInteractionOverAdoption() {
    if (!fieldInteraction_)
        return;
    FieldInteraction& interaction = *fieldInteraction_;
    if (interaction.edit == FieldEdit::layout) {
        // The layout's preview is worked out again on the devices as adopted.
        if (interaction.layout)
            previewLayout(*interaction.layout);
        return;
    }
    const auto adopted = canonicalTransform(interaction.instanceID);
    // A device the other writer removed: the commit's save tells.
    if (!adopted || !interaction.base)
        return;
    if (!interaction.seen)
        interaction.seen = interaction.base;
    const auto across = interactionAcrossAdoption(
        *interaction.base, interaction.shown.value_or(*interaction.base), *adopted);
    interaction.base = across.base;
    if (interaction.shown) {
        interaction.shown = across.shown;
        auto previews = previewTransforms_;
        previews[interaction.instanceID] = across.shown;
        setPreviewTransforms(std::move(previews));
    }
}

std::optional<SceneDeviceInstance> WorkspaceDeviceModel::canonicalTransformFieldDevice() const {
    if (!fieldInteraction_ || fieldInteraction_->edit != FieldEdit::transform)
        return canonicalSelectedDevice();
    for (auto& device : canonicalDevices())
        if (device.id == fieldInteraction_->instanceID)
            return std::move(device);
    return std::nullopt;
}

std::optional<SceneDeviceInstance> WorkspaceDeviceModel::transformFieldDevice() const {
    if (!fieldInteraction_ || fieldInteraction_->edit != FieldEdit::transform)
        return selectedDevice();
    for (auto& device : devices()) {
        if (device.id != fieldInteraction_->instanceID)
            continue;
        // The transform the person holds in the field, also once a change of the selection
        // took the device's preview away.
        if (fieldInteraction_->shown)
            device.transform = *fieldInteraction_->shown;
        return std::move(device);
    }
    return std::nullopt;
}

void WorkspaceDeviceModel::previewSelectedTransform(const scene::SceneDeviceTransform& transform) {
    const auto device = canonicalTransformFieldDevice();
    if (!device)
        return;
    SceneDeviceInstance candidate = *device;
    candidate.transform = transform;
    try {
        candidate = scene::SceneDeviceValidator::validated(candidate);
    } catch (...) {
        return;
    }
    if (fieldInteraction_ && fieldInteraction_->edit == FieldEdit::transform &&
        fieldInteraction_->instanceID == candidate.id)
        fieldInteraction_->shown = candidate.transform;
    auto previews = previewTransforms_;
    previews[candidate.id] = candidate.transform;
    setPreviewTransforms(std::move(previews));
}

void WorkspaceDeviceModel::commitSelectedTransform(const scene::SceneDeviceTransform& transform) {
    // The open field interaction ends here, saved onto the device it began on also when the
    // selection moved on meanwhile (never onto the one selected now); that device gone, nothing
    // is saved and that is told.
    const auto device = canonicalTransformFieldDevice();
    std::optional<FieldInteraction> interaction;
    if (fieldInteraction_ && fieldInteraction_->edit == FieldEdit::transform) {
        if (!device) {
            cancelFieldInteraction();
            return;
        }
        interaction = std::exchange(fieldInteraction_, std::nullopt);
    }
    if (!device) {
        notify();
        return;
    }
    SceneDeviceInstance candidate = *device;
    candidate.transform = transform;
    try {
        candidate = scene::SceneDeviceValidator::validated(candidate);
    } catch (...) {
        if (interaction) {
            fieldInteraction_ = std::move(interaction);
            cancelFieldInteraction();
        }
        return;
    }
    // Saved from the device as the person saw it when the interaction began; without one, from
    // the device as it is now.
    std::optional<scene::SceneDeviceTransform> base;
    if (interaction) {
        base = interaction->base;
        if (base && interaction->seen) {
            // The fields changed in it save from what the person saw before any adoption.
            try {
                base =
                    scene::SceneDeviceTransform::fromJSON(WorkspaceSectionMerge::seenWhereChanged(
                        base->toJSON(), interaction->seen->toJSON(), base->toJSON(),
                        candidate.transform.toJSON()));
            } catch (...) {
                // The rebased base stands: the commit lands like any waiting edit.
            }
        }
    }
    auto previews = previewTransforms_;
    previews[candidate.id] = candidate.transform;
    setPreviewTransforms(std::move(previews));
    if (interaction)
        notify();
    QPointer<WorkspaceDeviceModel> self(this);
    const std::string instanceID = candidate.id;
    commitTransform(
        instanceID, candidate.transform,
        [self, instanceID](bool) {
            if (!self)
                return;
            auto remaining = self->previewTransforms_;
            remaining.erase(instanceID);
            self->setPreviewTransforms(std::move(remaining));
        },
        base);
}

void WorkspaceDeviceModel::updateSelectedColor(const std::optional<std::string>& colorID) {
    const auto device = canonicalSelectedDevice();
    if (!device || device->colorID == colorID)
        return;
    scene::UpdateSceneDeviceColorRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_color");
    request.instanceID = device->id;
    request.expectedDeviceID = device->deviceID;
    request.colorID = colorID;
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    // On a write from outside that left the device's colour as the person saw it, the
    // colour is set on that write inside its transaction.
    performLandingEdit(
        deviceFields(device->id, [](const SceneDeviceInstance& stored,
                                    SceneDeviceInstance& kept) { kept.colorID = stored.colorID; }),
        {}, [useCases, request](std::int64_t expected) mutable {
            request.expectedRevision = expected;
            return useCases->updateColor.execute(request, {}).changedDeviceIDs;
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
    if (fieldInteraction_ && fieldInteraction_->edit == FieldEdit::layout)
        fieldInteraction_->layout = settings;
}

void WorkspaceDeviceModel::commitLayout(const scene::SceneDeviceLayoutSettings& settings) {
    // The open layout interaction ends here, saved from the devices as it began.
    std::shared_ptr<SeenEdit> seen;
    if (fieldInteraction_ && fieldInteraction_->edit == FieldEdit::layout) {
        seen = fieldInteraction_->layoutSeen;
        fieldInteraction_.reset();
        notify();
    }
    commitLayoutSeen(settings, std::move(seen));
}

void WorkspaceDeviceModel::commitLayoutSeen(const scene::SceneDeviceLayoutSettings& settings,
                                            std::shared_ptr<SeenEdit> seen) {
    if (canonicalDevices().size() < 2)
        return;
    previewLayout(settings);
    scene::ApplySceneDeviceLayoutIntentRequest request;
    request.projectID = projectID_;
    request.requestID = deviceRequestID("device_layout");
    request.settings = settings;
    QPointer<WorkspaceDeviceModel> self(this);
    // A layout writes the transform of every device, in the order the devices stand.
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    // On a write from outside that left every device where the person saw it, the layout
    // is applied on that write inside its transaction.
    std::optional<std::set<std::string>> seenIDs;
    if (seen && seen->part) {
        seenIDs.emplace();
        for (const SceneDeviceInstance& device : seen->part->devices)
            seenIDs->insert(device.id);
    }
    performLandingEdit(
        deviceLayoutWrittenPart(std::move(seenIDs)),
        [self](bool) {
            if (self)
                self->setPreviewTransforms({});
        },
        [useCases, request](std::int64_t expected) mutable {
            request.expectedRevision = expected;
            return useCases->applyLayout.execute(request, {}).changedDeviceIDs;
        },
        std::move(seen));
}

void WorkspaceDeviceModel::resetLayout() {
    if (isMutating() || canonicalDevices().size() < 2)
        return;
    scene::SceneDeviceLayoutSettings settings = defaultLayoutSettings();
    settings.mode = layoutSettings_.mode;
    commitLayout(settings);
}

}  // namespace mirel::workspace
