#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneProjectCapacityPolicy.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceMutationTurn.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDeviceInstance;

namespace {

std::string deviceRequestID(std::string_view prefix) {
    return std::string(prefix) + "_" + support::makeLowercaseUUIDString();
}

}  // namespace

WorkspaceDeviceModel::WorkspaceDeviceModel(Collaborators collaborators,
                                           std::unique_ptr<WorkspaceDeviceUseCases> useCases,
                                           QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      projectID_(collaborators_.currentDocument().projectID),
      projectURL_(collaborators_.projectURL.lexically_normal()),
      useCases_(std::move(useCases)),
      selection_(new WorkspaceDeviceSelection(this)),
      articulations_(nullptr),
      layoutSettings_(defaultLayoutSettings()) {
    if (!collaborators_.projectID.empty())
        projectID_ = collaborators_.projectID;
    articulations_ = new WorkspaceDeviceArticulationEditing(
        WorkspaceDeviceArticulationEditing::Collaborators{
            projectID_, collaborators_.transactor, collaborators_.articulationValidator,
            collaborators_.mutationQueue, collaborators_.currentDocument, *this},
        this);
    connect(selection_, &WorkspaceDeviceSelection::changed, this, &WorkspaceDeviceModel::notify);
    connect(articulations_, &WorkspaceDeviceArticulationEditing::previewsChanged, this, [this] {
        Q_EMIT previewsChanged();
        notify();
    });
    selection_->synchronize(currentDocument());
}

WorkspaceDeviceModel::~WorkspaceDeviceModel() {
    if (catalogTask_)
        catalogTask_->request_stop();
    cancelResourceInstallations();
}

void WorkspaceDeviceModel::notify() {
    Q_EMIT changed();
}

void WorkspaceDeviceModel::documentDidChange() {
    notify();
}

scene::SceneDeviceLayoutSettings WorkspaceDeviceModel::defaultLayoutSettings() {
    scene::SceneDeviceLayoutSettings settings;
    settings.mode = scene::SceneDeviceLayoutMode::across;
    settings.cartesian.flow = scene::SceneDeviceGridFlow::grid;
    settings.cartesian.spacing = 1.0;
    settings.cartesian.rotationRadians = {};
    settings.cartesian.rotationOffsetRadians = {};
    settings.cartesian.positionOffset = {};
    settings.radial.radius = 10.0;
    settings.radial.fullnessPercent = 100.0;
    settings.radial.rotationRadians = {0, 50.0, 0};
    settings.radial.positionOffset = {};
    return settings;
}

const std::map<std::string, std::map<std::string, double>>&
WorkspaceDeviceModel::previewArticulationValuesByInstanceID() const {
    return articulations_->previewArticulationValues();
}

void WorkspaceDeviceModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT failureChanged();
    notify();
}

void WorkspaceDeviceModel::setArticulationTimeline(WorkspaceArticulationTimelineReading* timeline,
                                                   QObject* owner) {
    articulations_->setTimeline(timeline, owner);
}

// ---- Mutation pipeline ----

void WorkspaceDeviceModel::beginMutation() {
    ++activeMutationCount_;
    if (activeMutationCount_ == 1) {
        Q_EMIT mutatingChanged();
        notify();
    }
}

void WorkspaceDeviceModel::finishMutation() {
    const bool wasMutating = isMutating();
    activeMutationCount_ = std::max<std::int64_t>(0, activeMutationCount_ - 1);
    if (isMutating())
        return;
    std::vector<std::function<void()>> waiters;
    waiters.swap(mutationDrainWaiters_);
    if (wasMutating) {
        Q_EMIT mutatingChanged();
        notify();
    }
    for (auto& waiter : waiters)
        if (waiter)
            waiter();
}

void WorkspaceDeviceModel::flushPendingChanges(std::function<void()> done) {
    if (!isMutating()) {
        if (done)
            done();
        return;
    }
    mutationDrainWaiters_.push_back(std::move(done));
}

void WorkspaceDeviceModel::performMutation(bool selectsChangedDevice, Completion completion,
                                           MutationOperation operation, MutationSuccess succeeded) {
    beginMutation();
    // Nothing is called once this model is gone; the turn then goes back by itself.
    prepareInTurn(
        collaborators_.mutationQueue, this, {},
        [this, operation = std::move(operation)](std::stop_token) {
            return work_.wrap(operation());
        },
        [this, selectsChangedDevice, completion, succeeded](std::vector<std::string> changed) {
            selection_->synchronize(currentDocument());
            bool didSucceed = false;
            try {
                if (succeeded) {
                    succeeded(changed);
                } else {
                    if (selectsChangedDevice && !changed.empty())
                        selection_->select(changed.back(), currentDocument());
                    // A change that went through ends what an earlier failure reported.
                    setFailure(std::nullopt);
                }
                didSucceed = true;
            } catch (...) {
                selection_->synchronize(currentDocument());
                present(std::current_exception());
            }
            finishMutation();
            if (completion)
                completion(didSucceed);
        },
        [this, completion](std::exception_ptr failure) {
            selection_->synchronize(currentDocument());
            present(failure);
            finishMutation();
            if (completion)
                completion(false);
        });
}

void WorkspaceDeviceModel::reloadFromCanonicalDocument(const scene::SceneDocument& document) {
    descriptorLoadID_.reset();
    emptyPreviews(true);
    setLayoutSettings(defaultLayoutSettings());
    selection_->synchronize(document);
    setFailure(std::nullopt);
    notify();
}

void WorkspaceDeviceModel::present(const std::exception_ptr& error) {
    if (auto failure = WorkspaceDeviceFailurePresentation::shownFailure(error))
        setFailure(std::move(failure));
}

void WorkspaceDeviceModel::present(const ProjectOperationFailure& failure) {
    present(std::make_exception_ptr(failure));
}

void WorkspaceDeviceModel::synchronizeSelection() {
    selection_->synchronize(currentDocument());
}

void WorkspaceDeviceModel::validateCanonical(const scene::SceneDocument&) const {
    // A device list that cannot be read shows as no devices; it never blocks a reload.
}

void WorkspaceDeviceModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(currentDocument());
}

// ---- Previews ----

void WorkspaceDeviceModel::emptyPreviews(bool notifyAlways) {
    const bool hadPreviews = !previewTransforms_.empty() || !previewTrims_.empty() ||
                             !previewAudio_.empty() ||
                             !articulations_->previewArticulationValues().empty();
    previewTransforms_.clear();
    previewTrims_.clear();
    previewAudio_.clear();
    articulations_->clearPreviews();
    if (hadPreviews || notifyAlways) {
        Q_EMIT previewsChanged();
        notify();
    }
}

void WorkspaceDeviceModel::setPreviewTransforms(
    std::map<std::string, scene::SceneDeviceTransform> previews) {
    if (previewTransforms_ == previews)
        return;
    previewTransforms_ = std::move(previews);
    Q_EMIT previewsChanged();
    notify();
}

void WorkspaceDeviceModel::setPreviewTrims(
    std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoTrimPreview>> previews) {
    if (previewTrims_ == previews)
        return;
    previewTrims_ = std::move(previews);
    Q_EMIT previewsChanged();
    notify();
}

void WorkspaceDeviceModel::setPreviewAudio(
    std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoAudioPreview>> previews) {
    if (previewAudio_ == previews)
        return;
    previewAudio_ = std::move(previews);
    Q_EMIT previewsChanged();
    notify();
}

void WorkspaceDeviceModel::setLayoutSettings(const scene::SceneDeviceLayoutSettings& settings) {
    if (layoutSettings_ == settings)
        return;
    layoutSettings_ = settings;
    notify();
}

// ---- Selection ----

void WorkspaceDeviceModel::select(const std::string& instanceID) {
    if (selection_->selectedInstanceID() != instanceID)
        emptyPreviews(true);
    try {
        selection_->select(instanceID, currentDocument());
    } catch (...) {
        present(std::current_exception());
        return;
    }
    ++selectionActivationID_;
    Q_EMIT selectionActivated();
    notify();
}

void WorkspaceDeviceModel::clearSelectionFromCanvasBackground() {
    emptyPreviews(true);
    selection_->clear();
}

std::string WorkspaceDeviceModel::requiredSelectedInstanceID() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        throw WorkspaceDeviceSelection::selectionRequiredFailure();
    selection_->select(selected, currentDocument());
    return *selected;
}

std::optional<std::string> WorkspaceDeviceModel::validSelectedInstanceID() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        return std::nullopt;
    for (const auto& device : canonicalDevices())
        if (device.id == *selected)
            return selected;
    return std::nullopt;
}

// ---- Adding, replacing, removing, single transforms ----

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
    performMutation(true, std::move(completion), [self, resource]() -> MutationWork {
        scene::AddSceneDeviceIntentRequest request;
        request.projectID = self->projectID_;
        request.expectedRevision = self->currentRevision();
        request.requestID = deviceRequestID("device_add");
        request.deviceID = resource.id;
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return [install = self->installation(resource.id, scene::ResourceAccessOperation::addDevice,
                                             request.requestID),
                useCases, request] {
            install();
            return useCases->add.execute(request, {}).changedDeviceIDs;
        };
    });
}

void WorkspaceDeviceModel::replaceSelected(const catalog::DeviceResourceSummary& resource,
                                           Completion completion) {
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, std::move(completion), [self, resource]() -> MutationWork {
        const std::optional<std::string> target = self->validSelectedInstanceID();
        if (!target) {
            throw ProjectOperationFailure(ProjectOperationFailure::Code::targetDeviceRequired,
                                          "Choose a device before replacing it.", true, true,
                                          std::nullopt,
                                          "Select a device in the canvas or inspector.");
        }
        scene::ReplaceSceneDeviceIntentRequest request;
        request.projectID = self->projectID_;
        request.expectedRevision = self->currentRevision();
        request.requestID = deviceRequestID("device_replace");
        request.targetInstanceID = *target;
        request.deviceID = resource.id;
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return [install = self->installation(
                    resource.id, scene::ResourceAccessOperation::replaceDevice, request.requestID),
                useCases, request] {
            install();
            return useCases->replace.execute(request, {}).changedDeviceIDs;
        };
    });
}

void WorkspaceDeviceModel::removeSelected() {
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, {}, [self]() -> MutationWork {
        scene::RemoveSceneDeviceRequest request;
        request.instanceID = self->requiredSelectedInstanceID();
        request.projectID = self->projectID_;
        request.expectedRevision = self->currentRevision();
        request.requestID = deviceRequestID("device_remove");
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork(
            [useCases, request] { return useCases->remove.execute(request, {}).changedDeviceIDs; });
    });
}

void WorkspaceDeviceModel::commitTransform(const std::string& instanceID,
                                           const scene::SceneDeviceTransform& transform,
                                           Completion completion) {
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(false, std::move(completion), [self, instanceID, transform]() -> MutationWork {
        self->selection_->select(instanceID, self->currentDocument());
        scene::UpdateSceneDeviceTransformRequest request;
        request.projectID = self->projectID_;
        request.expectedRevision = self->currentRevision();
        request.requestID = deviceRequestID("device_transform");
        request.instanceID = instanceID;
        request.transform = transform;
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->updateTransform.execute(request, {}).changedDeviceIDs;
        });
    });
}

// ---- Duplication ----

bool WorkspaceDeviceModel::canDuplicate() const {
    if (isMutating())
        return false;
    const std::optional<std::string> source = validSelectedInstanceID();
    if (!source)
        return false;
    const std::vector<SceneDeviceInstance> current = canonicalDevices();
    std::vector<SceneDeviceInstance> proposed = current;
    for (const auto& device : current)
        if (device.id == *source)
            proposed.push_back(device);
    try {
        scene::SceneProjectCapacityPolicy::validateTransition(current, proposed);
    } catch (...) {
        return false;
    }
    return true;
}

void WorkspaceDeviceModel::duplicateSelected() {
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(true, {}, [self]() -> MutationWork {
        const std::optional<std::string> source = self->validSelectedInstanceID();
        if (!source) {
            throw ProjectOperationFailure(ProjectOperationFailure::Code::targetDeviceRequired,
                                          "Choose a device before duplicating it.", true, true,
                                          std::nullopt,
                                          "Select a device in the canvas or inspector.");
        }
        scene::DuplicateSceneDeviceIntentRequest request;
        request.projectID = self->projectID_;
        request.expectedRevision = self->currentRevision();
        request.requestID = deviceRequestID("device_duplicate");
        request.sourceInstanceID = *source;
        const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
        return MutationWork([useCases, request] {
            return useCases->duplicate.execute(request, {}).changedDeviceIDs;
        });
    });
}

// ---- Projections ----

std::vector<SceneDeviceInstance> WorkspaceDeviceModel::canonicalDevices() const {
    try {
        return scene::SceneDeviceProjection::devices(currentDocument());
    } catch (...) {
        return {};
    }
}

std::vector<SceneDeviceInstance> WorkspaceDeviceModel::devices() const {
    std::vector<SceneDeviceInstance> devices = canonicalDevices();
    const auto& articulationPreviews = articulations_->previewArticulationValues();
    for (auto& device : devices) {
        if (auto found = previewTransforms_.find(device.id); found != previewTransforms_.end())
            device.transform = found->second;
        if (auto found = articulationPreviews.find(device.id); found != articulationPreviews.end())
            device.articulationValues = found->second;
        if (auto found = previewTrims_.find(device.id); found != previewTrims_.end()) {
            for (const auto& [slot, preview] : found->second)
                if (auto presentation = device.screenPresentations.find(slot);
                    presentation != device.screenPresentations.end())
                    presentation->second.videoTrim = preview.trim;
        }
        if (auto found = previewAudio_.find(device.id); found != previewAudio_.end()) {
            for (const auto& [slot, preview] : found->second)
                if (auto presentation = device.screenPresentations.find(slot);
                    presentation != device.screenPresentations.end())
                    presentation->second.videoAudioVolume = preview.volume;
        }
    }
    return devices;
}

std::optional<SceneDeviceInstance> WorkspaceDeviceModel::canonicalSelectedDevice() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        return std::nullopt;
    for (auto& device : canonicalDevices())
        if (device.id == *selected)
            return std::move(device);
    return std::nullopt;
}

std::optional<SceneDeviceInstance> WorkspaceDeviceModel::selectedDevice() const {
    const auto& selected = selection_->selectedInstanceID();
    if (!selected)
        return std::nullopt;
    for (auto& device : devices())
        if (device.id == *selected)
            return std::move(device);
    return std::nullopt;
}

std::map<std::string, scene::SceneBackgroundAssetRecord>
WorkspaceDeviceModel::screenAssetRecordsByID() const {
    std::map<std::string, scene::SceneBackgroundAssetRecord> records;
    try {
        for (auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(currentDocument()))
            if (record.destination == scene::SceneProjectMediaDestination::screen)
                records.emplace(record.id, std::move(record));
    } catch (...) {
        return {};
    }
    return records;
}

std::string WorkspaceDeviceModel::displayName(const SceneDeviceInstance& device) const {
    if (auto found = currentResourceSummaries_.find(device.deviceID);
        found != currentResourceSummaries_.end())
        return found->second.model;
    return device.deviceID;
}

std::optional<std::filesystem::path> WorkspaceDeviceModel::screenAssetURL(
    const scene::SceneBackgroundMediaSettings& media, const std::filesystem::path& projectURL,
    const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID) {
    if (projectURL.empty() || recordsByID.empty())
        return std::nullopt;
    const auto found = recordsByID.find(media.reference.assetID);
    if (found == recordsByID.end())
        return std::nullopt;
    const scene::SceneBackgroundAssetRecord& record = found->second;
    if (record.destination != scene::SceneProjectMediaDestination::screen ||
        record.kind != media.reference.kind || record.origin != media.reference.origin)
        return std::nullopt;
    std::filesystem::path root = projectURL.lexically_normal();
    if (root.has_filename() == false)
        root = root.parent_path();
    const std::filesystem::path file = (root / record.relativePath).lexically_normal();
    std::string prefix = root.string();
    if (!prefix.ends_with('/'))
        prefix += '/';
    if (!file.string().starts_with(prefix))
        return std::nullopt;
    return file;
}

std::optional<std::filesystem::path> WorkspaceDeviceModel::selectedScreenMediaURL() const {
    const auto device = canonicalSelectedDevice();
    if (!device)
        return std::nullopt;
    const auto presentation = device->screenPresentations.find("primary");
    if (presentation == device->screenPresentations.end() || !presentation->second.media)
        return std::nullopt;
    return screenAssetURL(*presentation->second.media, projectURL_, screenAssetRecordsByID());
}

std::vector<std::string> WorkspaceDeviceModel::currentDeviceResourceIDs() const {
    std::vector<std::string> identifiers;
    for (const auto& device : devices())
        if (std::find(identifiers.begin(), identifiers.end(), device.deviceID) == identifiers.end())
            identifiers.push_back(device.deviceID);
    return identifiers;
}

// ---- Articulations ----

WorkspaceDeviceArticulationEditPresentation WorkspaceDeviceModel::articulationEditPresentation(
    const catalog::DeviceArticulationSummary& definition) const {
    return articulations_->articulationEditPresentation(definition);
}

void WorkspaceDeviceModel::previewSelectedArticulation(
    const catalog::DeviceArticulationSummary& definition, double value,
    const WorkspaceDeviceArticulationEditSession& session) {
    articulations_->previewSelectedArticulation(definition, value, session);
}

void WorkspaceDeviceModel::commitStaticArticulation(
    const catalog::DeviceArticulationSummary& definition, double value,
    const WorkspaceDeviceArticulationEditSession& session) {
    articulations_->commitStaticArticulation(definition, value, session);
}

void WorkspaceDeviceModel::commitArticulationEndpoints(
    std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates,
    const WorkspaceDeviceArticulationEditSession& session) {
    articulations_->commitArticulationEndpoints(std::move(updates), session);
}

}  // namespace mirel::workspace
