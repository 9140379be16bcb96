#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Library/EnvironmentPresetSummary.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"

namespace mirel::scene {
class LoadEnvironmentPresetPreviewUseCase;
}

namespace mirel::workspace {

// The preview pictures (PNG bytes) of the installed environment presets of one workspace. A load
// reads the previews of a whole preset list one after another off the main thread and publishes
// each as it arrives; a newer load clears the pictures and makes an older one void. Main thread.
class WorkspaceEnvironmentPresetPreviewStore final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceEnvironmentPresetPreviewStore(
        const scene::LoadEnvironmentPresetPreviewUseCase& loadPreview, QObject* parent = nullptr);
    ~WorkspaceEnvironmentPresetPreviewStore() override;

    void load(const std::vector<scene::EnvironmentPresetSummary>& presets);
    const std::map<std::string, std::string>& dataByPresetID() const { return dataByPresetID_; }
    bool isLoading() const { return loadID_.has_value(); }

Q_SIGNALS:
    void changed();

private:
    // Loads the preview of `presets[next]`, then the rest in order.
    void loadNext(const std::shared_ptr<WorkspaceEditorTask>& task, const std::string& loadID,
                  std::shared_ptr<const std::vector<scene::EnvironmentPresetSummary>> presets,
                  std::size_t next);
    void end(const std::shared_ptr<WorkspaceEditorTask>& task, const std::string& loadID);

    const scene::LoadEnvironmentPresetPreviewUseCase& loadPreview_;
    std::shared_ptr<WorkspaceEditorTask> loadTask_;
    std::optional<std::string> loadID_;
    std::map<std::string, std::string> dataByPresetID_;
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
