/*
 * Reads preset pictures as a chain of single background loads. load() starts a run with its own
 * task and ID, loadNext() reads one picture and calls itself from the completion with the next
 * index, and end() closes the run. The ID is what the completions share: a run whose ID is no
 * longer the stored one publishes nothing more.
 */
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentPresetPreviewStore.h"

#include "Mirel/Scene/Library/LoadEnvironmentPresetPreviewUseCase.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"

namespace mirel::workspace {

WorkspaceEnvironmentPresetPreviewStore::WorkspaceEnvironmentPresetPreviewStore(
    const scene::LoadEnvironmentPresetPreviewUseCase& loadPreview, QObject* parent)
    : QObject(parent), loadPreview_(loadPreview) {}

// Asks a running read to stop before the members go down; work_ is declared last and so is
// destroyed first.
WorkspaceEnvironmentPresetPreviewStore::~WorkspaceEnvironmentPresetPreviewStore() {
    if (loadTask_)
        loadTask_->cancel();
}

void WorkspaceEnvironmentPresetPreviewStore::load(
    const std::vector<scene::EnvironmentPresetSummary>& presets) {
    if (loadTask_)
        loadTask_->cancel();
    if (!dataByPresetID_.empty()) {
        dataByPresetID_.clear();
        Q_EMIT changed();
    }
    // Stored before the first read starts, so a late completion of the run before finds another ID
    // and drops its bytes.
    const std::string loadID = support::makeLowercaseUUIDString();
    loadID_ = loadID;
    auto task = WorkspaceEditorTask::make();
    loadTask_ = task;
    loadNext(task, loadID,
             std::make_shared<const std::vector<scene::EnvironmentPresetSummary>>(presets), 0);
}

void WorkspaceEnvironmentPresetPreviewStore::loadNext(
    const std::shared_ptr<WorkspaceEditorTask>& task, const std::string& loadID,
    std::shared_ptr<const std::vector<scene::EnvironmentPresetSummary>> presets, std::size_t next) {
    // An empty list ends here at once, since 0 >= 0.
    if (next >= presets->size() || task->isCancelled() || loadID_ != loadID) {
        end(task, loadID);
        return;
    }
    const std::string presetID = (*presets)[next].id;
    const scene::LoadEnvironmentPresetPreviewUseCase& loadPreview = loadPreview_;
    // The worker gets copies of the ID and the stop token and does not touch this object's
    // members.
    const std::stop_token stop = task->stopToken();
    support::runInBackground(this, work_.wrap([&loadPreview, presetID, stop] {
        return loadPreview.execute({presetID}, stop).pngData;
    }),
                             [this, task, loadID, presetID, presets = std::move(presets),
                              next](support::Outcome<std::string> outcome) mutable {
                                 // A preview that fails to load is skipped.
                                 if (outcome.succeeded() && loadID_ == loadID) {
                                     dataByPresetID_[presetID] = std::move(outcome.get());
                                     Q_EMIT changed();
                                 }
                                 loadNext(task, loadID, std::move(presets), next + 1);
                             });
}

void WorkspaceEnvironmentPresetPreviewStore::end(const std::shared_ptr<WorkspaceEditorTask>& task,
                                                 const std::string& loadID) {
    // An overtaken run leaves the ID and the task alone, as they belong to the newer run, but
    // still finishes its own task.
    if (loadID_ == loadID) {
        loadID_.reset();
        loadTask_.reset();
        Q_EMIT changed();
    }
    task->finish();
}

}  // namespace mirel::workspace
