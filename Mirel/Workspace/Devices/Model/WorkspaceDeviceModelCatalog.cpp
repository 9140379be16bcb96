// The catalog side of the workspace device model: the device library's lists, the catalog
// summaries of the scene's devices and applying a composition.
#include <QTimer>

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

void WorkspaceDeviceModel::setCatalogLoading(bool loading) {
    if (isLoadingCatalog_ == loading)
        return;
    isLoadingCatalog_ = loading;
    Q_EMIT catalogChanged();
    notify();
}

void WorkspaceDeviceModel::startCatalogLoad(bool debounced,
                                            std::function<void(const std::string&)> run) {
    if (catalogTask_)
        catalogTask_->request_stop();
    const std::string id = support::makeLowercaseUUIDString();
    catalogLoadID_ = id;
    auto task = std::make_shared<std::stop_source>();
    catalogTask_ = task;
    setCatalogLoading(true);
    QPointer<WorkspaceDeviceModel> self(this);
    auto start = [self, id, task, run = std::move(run)] {
        if (!self)
            return;
        if (task->stop_requested()) {
            self->finishCatalogLoad(id);
            return;
        }
        run(id);
    };
    if (debounced)
        QTimer::singleShot(kCatalogDebounceMilliseconds, this, std::move(start));
    else
        QTimer::singleShot(0, this, std::move(start));
}

void WorkspaceDeviceModel::finishCatalogLoad(const std::string& id) {
    if (catalogLoadID_ != id)
        return;
    catalogLoadID_.reset();
    catalogTask_.reset();
    setCatalogLoading(false);
}

void WorkspaceDeviceModel::loadCatalog(const std::optional<std::string>& query,
                                       const std::optional<std::string>& family, bool debounced) {
    catalog::ListDeviceResourcesRequest request{query, family, 100};
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    startCatalogLoad(debounced, [this, request, useCases](const std::string& id) {
        auto result = std::make_shared<catalog::ListDeviceResourcesResult>();
        const std::stop_token stop = catalogTask_ ? catalogTask_->get_token() : std::stop_token{};
        QPointer<WorkspaceDeviceModel> self(this);
        support::runInBackground(
            this, work_.wrap([useCases, request, result, stop] {
                *result = useCases->listDevices.execute(request, stop);
            }),
            [self, id, result, stop](support::Outcome<void> outcome) {
                if (!self)
                    return;
                if (self->catalogLoadID_ == id) {
                    if (!outcome.succeeded()) {
                        self->present(outcome.failure());
                    } else if (!stop.stop_requested()) {
                        self->resources_ = result->resources;
                        self->catalogFamilies_ = result->availableFamilies;
                        self->catalogWarnings_ = result->warnings;
                        self->matchingResourceCount_ = result->matchingResourceCount;
                        self->omittedWarningCount_ = result->omittedWarningCount;
                        Q_EMIT self->catalogChanged();
                        self->notify();
                    }
                }
                self->finishCatalogLoad(id);
            });
    });
}

void WorkspaceDeviceModel::loadCompositions(const std::optional<std::string>& query,
                                            bool debounced) {
    catalog::ListDeviceSceneResourcesRequest request{
        query, catalog::DeviceSceneResourceKind::composition, 100};
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    startCatalogLoad(debounced, [this, request, useCases](const std::string& id) {
        auto result = std::make_shared<catalog::ListDeviceSceneResourcesResult>();
        const std::stop_token stop = catalogTask_ ? catalogTask_->get_token() : std::stop_token{};
        QPointer<WorkspaceDeviceModel> self(this);
        support::runInBackground(
            this, work_.wrap([useCases, request, result, stop] {
                *result = useCases->listSceneResources.execute(request, stop);
            }),
            [self, id, result, stop](support::Outcome<void> outcome) {
                if (!self)
                    return;
                if (self->catalogLoadID_ == id) {
                    if (!outcome.succeeded()) {
                        self->present(outcome.failure());
                    } else if (!stop.stop_requested()) {
                        self->compositionResources_ = result->resources;
                        self->catalogWarnings_ = result->warnings;
                        self->matchingResourceCount_ = result->matchingResourceCount;
                        self->omittedWarningCount_ = result->omittedWarningCount;
                        Q_EMIT self->catalogChanged();
                        self->notify();
                    }
                }
                self->finishCatalogLoad(id);
            });
    });
}

void WorkspaceDeviceModel::cancelCatalogLoading() {
    if (catalogTask_)
        catalogTask_->request_stop();
    catalogTask_.reset();
    catalogLoadID_.reset();
    setCatalogLoading(false);
}

// ---- Summaries of the scene's devices ----

void WorkspaceDeviceModel::refreshCurrentResourceSummaries(std::vector<std::string> deviceIDs,
                                                           std::function<void()> done) {
    const std::string runID = support::makeLowercaseUUIDString();
    descriptorLoadID_ = runID;
    refreshBatch(runID, std::move(deviceIDs), 0, {}, std::move(done));
}

void WorkspaceDeviceModel::refreshBatch(std::string runID, std::vector<std::string> deviceIDs,
                                        std::size_t offset,
                                        std::vector<catalog::DeviceResourceSummary> accumulated,
                                        std::function<void()> done) {
    const auto end = [this, runID, done] {
        if (descriptorLoadID_ == runID)
            descriptorLoadID_.reset();
        if (done)
            done();
    };
    if (descriptorLoadID_ != runID) {
        end();
        return;
    }
    if (offset >= deviceIDs.size()) {
        std::map<std::string, catalog::DeviceResourceSummary> summaries;
        for (auto& summary : accumulated)
            summaries.emplace(summary.id, std::move(summary));
        if (currentResourceSummaries_ != summaries) {
            currentResourceSummaries_ = std::move(summaries);
            notify();
        }
        end();
        return;
    }
    const std::size_t count = std::min(kDescribeBatchSize, deviceIDs.size() - offset);
    catalog::DescribeDeviceResourcesRequest request;
    request.deviceIDs.assign(deviceIDs.begin() + static_cast<std::ptrdiff_t>(offset),
                             deviceIDs.begin() + static_cast<std::ptrdiff_t>(offset + count));
    const WorkspaceDeviceUseCases* useCases = useCases_.get();
    auto result = std::make_shared<catalog::DescribeDeviceResourcesResult>();
    QPointer<WorkspaceDeviceModel> self(this);
    support::runInBackground(
        this, work_.wrap([useCases, request, result] {
            *result = useCases->describeDevices.execute(request, {});
        }),
        [self, runID, result, deviceIDs = std::move(deviceIDs), offset, count,
         accumulated = std::move(accumulated), done](support::Outcome<void> outcome) mutable {
            if (!self)
                return;
            if (!outcome.succeeded()) {
                if (self->descriptorLoadID_ == runID) {
                    self->present(outcome.failure());
                    self->descriptorLoadID_.reset();
                }
                if (done)
                    done();
                return;
            }
            for (auto& summary : result->resources)
                accumulated.push_back(std::move(summary));
            self->refreshBatch(runID, std::move(deviceIDs), offset + count, std::move(accumulated),
                               std::move(done));
        });
}

// ---- Compositions ----

void WorkspaceDeviceModel::applyComposition(const catalog::DeviceSceneResourceSummary& resource,
                                            Completion completion) {
    setPreviewTrims({});
    setPreviewAudio({});
    QPointer<WorkspaceDeviceModel> self(this);
    performMutation(
        false, std::move(completion),
        [self, resource]() -> MutationWork {
            catalog::ApplyDeviceSceneResourceRequest request;
            request.projectID = self->projectID_;
            request.expectedRevision = self->currentRevision();
            request.requestID = "scene_resource_apply_" + support::makeLowercaseUUIDString();
            request.resourceID = resource.id;
            const WorkspaceDeviceUseCases* useCases = self->useCases_.get();
            return
                [install = self->installation(
                     resource.id, scene::ResourceAccessOperation::applyResource, request.requestID),
                 useCases, request] {
                    install();
                    useCases->applySceneResource.execute(request, {});
                    return std::vector<std::string>();
                };
        },
        [self](const std::vector<std::string>&) {
            self->setPreviewTransforms({});
            self->setPreviewTrims({});
            self->setPreviewAudio({});
            self->selection_->clear();
        });
}

}  // namespace mirel::workspace
