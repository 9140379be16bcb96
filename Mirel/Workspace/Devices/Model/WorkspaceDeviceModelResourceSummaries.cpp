// The catalog summaries of the devices the scene uses, refreshed in batches.

#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"

namespace mirel::workspace {

// Starts a new run by storing a fresh id in descriptorLoadID_. A run still under way finds that
// its id no longer matches and stops without publishing, so the latest request wins.
void WorkspaceDeviceModel::refreshCurrentResourceSummaries(std::vector<std::string> deviceIDs,
                                                           std::function<void()> done) {
    const std::string runID = support::makeLowercaseUUIDString();
    descriptorLoadID_ = runID;
    refreshBatch(runID, std::move(deviceIDs), 0, {}, std::move(done));
}

// Describes one batch in the background, then calls itself with the next offset and the summaries
// gathered so far. The current map is replaced only when the last batch is in, so readers do not
// see a half-filled one.
void WorkspaceDeviceModel::refreshBatch(std::string runID, std::vector<std::string> deviceIDs,
                                        std::size_t offset,
                                        std::vector<catalog::DeviceResourceSummary> accumulated,
                                        std::function<void()> done) {
    // Runs `done` for a superseded run too, but clears the id only if it still belongs to this
    // run, which leaves a newer run's id in place.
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
        // The first summary for an id is kept if the batches return it twice.
        for (auto& summary : accumulated)
            summaries.emplace(summary.id, std::move(summary));
        if (currentResourceSummaries_ != summaries) {
            currentResourceSummaries_ = std::move(summaries);
            notify();
        }
        end();
        return;
    }
    // The last batch may be short: with a batch size of 4 and 10 ids, the offsets 0, 4 and 8 take
    // 4, 4 and 2.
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
                // A superseded run fails silently, while the current one shows its failure and
                // keeps the summaries from before. `done` runs in both cases.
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

}  // namespace mirel::workspace
